<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>quorvelctl</name>
    <message>
        <source>The language of the messages: %1 (default: from LC_ALL, LC_MESSAGES or LANG; zh_* gives Chinese, any other English).</source>
        <translation>消息的语言：%1（默认由 LC_ALL、LC_MESSAGES 或 LANG 决定：zh_* 为中文，其他为英文）。</translation>
    </message>
</context>
</TS>
