<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CommandClient</name>
    <message>
        <source>终端时钟由 chrony 校准，未改动</source>
        <translation>The terminal&apos;s clock is kept by chrony; it was left unchanged</translation>
    </message>
    <message>
        <source>终端未能设置时钟</source>
        <translation>The terminal could not set its clock</translation>
    </message>
    <message>
        <source>终端的播放记录在 %1 秒内没有传完</source>
        <translation>The terminal did not finish sending its play records within %1 seconds</translation>
    </message>
    <message>
        <source>终端发来的播放记录太多（超过 %1 条或 %2 MB），已停止读取；请缩短日期范围</source>
        <translation>The terminal sent too many play records (more than %1 records or %2 MB); reading stopped. Please choose a shorter date range</translation>
    </message>
    <message>
        <source>终端不支持屏幕开关（它的终端程序没有屏幕开关功能）</source>
        <translation>The terminal cannot switch its screen (its agent has no screen switching)</translation>
    </message>
    <message>
        <source>“%1”中有回车或换行符，不能发给终端</source>
        <translation>&quot;%1&quot; holds a carriage return or line break and cannot be sent to the terminal</translation>
    </message>
    <message>
        <source>无法读取文件 %1：%2</source>
        <translation>Cannot read the file %1: %2</translation>
    </message>
    <message>
        <source>文件 %1 中有一行只有一个“.”，无法发送</source>
        <translation>The file %1 has a line holding only a &quot;.&quot; and cannot be sent</translation>
    </message>
    <message>
        <source>文件 %1 中有一行太长，无法发送</source>
        <translation>The file %1 has a line that is too long and cannot be sent</translation>
    </message>
    <message>
        <source>终端的文件列表没有传完</source>
        <translation>The terminal&apos;s file list did not arrive in full</translation>
    </message>
    <message>
        <source>文件名“%1”不能发送到终端</source>
        <translation>The file name &quot;%1&quot; cannot be sent to the terminal</translation>
    </message>
    <message>
        <source>文件 %1 不小于 2 GB，无法发送</source>
        <translation>The file %1 is 2 GB or larger and cannot be sent</translation>
    </message>
    <message>
        <source>文件名“%1”太长</source>
        <translation>The file name &quot;%1&quot; is too long</translation>
    </message>
    <message>
        <source>文件 %1 在发送时变短了</source>
        <translation>The file %1 got shorter while it was being sent</translation>
    </message>
    <message>
        <source>终端没有存下文件“%1”：%2</source>
        <translation>The terminal did not store the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>终端在传完后没有确认</source>
        <translation>The terminal did not confirm after the transfer</translation>
    </message>
    <message>
        <source>终端找不到它（%1）</source>
        <translation>The terminal cannot find it (%1)</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Succeeded</translation>
    </message>
    <message>
        <source>目标终端上磁盘空间不足</source>
        <translation>Not enough disk space on the terminal</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>未设置物理地址</source>
        <translation>No physical (MAC) address set</translation>
    </message>
    <message>
        <source>“%1”不是四段点分的 IPv4 地址，无法发送开机信号</source>
        <translation>&quot;%1&quot; is not a dotted four-part IPv4 address, so the power-on signal cannot be sent</translation>
    </message>
    <message>
        <source>终端的播放记录没有传完</source>
        <translation>The terminal&apos;s play records did not arrive in full</translation>
    </message>
    <message>
        <source>终端不报告运行状况（它的终端程序不认识运行状况请求）</source>
        <translation>The terminal does not report its health (its agent does not know the health request)</translation>
    </message>
    <message>
        <source>终端的故障记录没有传完</source>
        <translation>The terminal&apos;s fault journal did not arrive in full</translation>
    </message>
    <message>
        <source>终端发来的故障记录太多（超过 %1 条或 %2 MB），已停止读取</source>
        <translation>The terminal sent too many fault records (more than %1 records or %2 MB); reading stopped</translation>
    </message>
    <message>
        <source>终端不保存故障记录（它的终端程序不认识故障记录请求）</source>
        <translation>The terminal keeps no fault journal (its agent does not know the fault journal request)</translation>
    </message>
    <message>
        <source>终端不保存播放记录（它的终端程序没有播放记录功能）</source>
        <translation>The terminal keeps no play records (its agent has no play records)</translation>
    </message>
    <message>
        <source>终端发来的文件列表太长（超过 %1 行或 %2 MB），已停止读取</source>
        <translation>The terminal sent too long a file list (more than %1 lines or %2 MB); reading stopped</translation>
    </message>
    <message>
        <source>无法读取文件 %1</source>
        <translation>Cannot read the file %1</translation>
    </message>
    <message>
        <source>终端的文件校验值没有传完</source>
        <translation>The terminal&apos;s file digests did not arrive in full</translation>
    </message>
    <message>
        <source>终端要求从第 %1 字节续传，无法照办</source>
        <translation>The terminal asked to resume at byte %1, which cannot be done</translation>
    </message>
    <message>
        <source>终端程序较旧：按文件名判断</source>
        <translation>older terminal program: judged by file name</translation>
    </message>
    <message>
        <source>续传 %1 MiB</source>
        <translation>resumed at %1 MiB</translation>
    </message>
    <message>
        <source>终端收到的“%1”与控制台的文件不符（SHA-256 不同），已丢弃，原文件保留</source>
        <translation>What the terminal received as “%1” is not the console&apos;s file (the SHA-256 differs): dropped, the old file kept</translation>
    </message>
    <message>
        <source>终端正在从别处接收同一个文件“%1”</source>
        <translation>The terminal is receiving the same file “%1” from elsewhere</translation>
    </message>
    <message>
        <source>终端程序较旧，无法远程升级</source>
        <translation>The terminal program is too old to be upgraded remotely</translation>
    </message>
    <message>
        <source>终端的下载状态没有传完</source>
        <translation>The terminal&apos;s download status did not arrive whole</translation>
    </message>
    <message>
        <source>发送 %1</source>
        <translation>sent %1</translation>
    </message>
    <message>
        <source>跳过 %1</source>
        <translation>skipped %1</translation>
    </message>
    <message>
        <source>续传 %1（自 %2）</source>
        <translation>resumed %1 (from %2)</translation>
    </message>
    <message>
        <source>续传 %1</source>
        <translation>resumed %1</translation>
    </message>
    <message>
        <source>内容库 %1</source>
        <translation>from the store %1</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1 MiB</source>
        <translation>%1 MiB</translation>
    </message>
    <message>
        <source>终端拒绝了开始时刻（超过一天以后，请检查终端的时钟）</source>
        <translation>The terminal refused the start instant (more than a day ahead: check the terminal&apos;s clock)</translation>
    </message>
</context>
<context>
    <name>FontSample</name>
    <message>
        <source>%1 %2磅</source>
        <translation>%1 %2 pt</translation>
    </message>
</context>
<context>
    <name>LineConnection</name>
    <message>
        <source>操作已取消</source>
        <translation>Operation cancelled</translation>
    </message>
    <message>
        <source>终端长时间不接收数据</source>
        <translation>The terminal has not taken any data for a long time</translation>
    </message>
    <message>
        <source>终端在传完之前关闭了连接</source>
        <translation>The terminal closed the connection before the transfer was complete</translation>
    </message>
    <message>
        <source>终端的回答行太长</source>
        <translation>The terminal&apos;s reply line is too long</translation>
    </message>
    <message>
        <source>终端在回答之前关闭了连接</source>
        <translation>The terminal closed the connection before replying</translation>
    </message>
</context>
<context>
    <name>PlayLogModel</name>
    <message>
        <source>播放完毕</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skipped</translation>
    </message>
</context>
<context>
    <name>ScheduleDays</name>
    <message>
        <source>从不</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>周%1至周%2</source>
        <translation>%1–%2</translation>
    </message>
    <message>
        <source>%1 至 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>%1 起</source>
        <translation>from %1</translation>
    </message>
    <message>
        <source>至 %1</source>
        <translation>until %1</translation>
    </message>
    <message>
        <source>每天</source>
        <translation>Every day</translation>
    </message>
    <message>
        <source>一</source>
        <comment>Monday, short</comment>
        <translation>Mon</translation>
    </message>
    <message>
        <source>二</source>
        <comment>Tuesday, short</comment>
        <translation>Tue</translation>
    </message>
    <message>
        <source>三</source>
        <comment>Wednesday, short</comment>
        <translation>Wed</translation>
    </message>
    <message>
        <source>四</source>
        <comment>Thursday, short</comment>
        <translation>Thu</translation>
    </message>
    <message>
        <source>五</source>
        <comment>Friday, short</comment>
        <translation>Fri</translation>
    </message>
    <message>
        <source>六</source>
        <comment>Saturday, short</comment>
        <translation>Sat</translation>
    </message>
    <message>
        <source>日</source>
        <comment>Sunday, short</comment>
        <translation>Sun</translation>
    </message>
    <message>
        <source>%1%2</source>
        <comment>the next weekday of a list</comment>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>周%1</source>
        <comment>a list of weekdays</comment>
        <translation>%1</translation>
    </message>
</context>
<context>
    <name>ScheduleFile</name>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Shut down</translation>
    </message>
    <message>
        <source>请输入播放计划名称。</source>
        <translation>Please enter a name for the schedule.</translation>
    </message>
    <message>
        <source>名称中不能有“/”或“\”。</source>
        <translation>The name cannot contain &quot;/&quot; or &quot;\&quot;.</translation>
    </message>
    <message>
        <source>名称不能以“.”开头。</source>
        <translation>The name cannot begin with &quot;.&quot;.</translation>
    </message>
    <message>
        <source>名称中不能有控制字符。</source>
        <translation>The name cannot contain control characters.</translation>
    </message>
</context>
<context>
    <name>StatusSweep</name>
    <message>
        <source>终端在回答之前关闭了连接</source>
        <translation>The terminal closed the connection before replying</translation>
    </message>
    <message>
        <source>终端的回答行太长</source>
        <translation>The terminal&apos;s reply line is too long</translation>
    </message>
    <message>
        <source>终端长时间不接收数据</source>
        <translation>The terminal has not taken any data for a long time</translation>
    </message>
</context>
<context>
    <name>StorePublisher</name>
    <message>
        <source>账户文件 %1 的第一行应为“用户名:密码”或“Bearer 令牌”</source>
        <translation>The first line of the account file %1 must be &quot;user:password&quot; or &quot;Bearer token&quot;</translation>
    </message>
    <message>
        <source>内容库需要一个文件夹或一个上传地址（只能二选一）</source>
        <translation>The content store needs a folder or an upload address (one of the two)</translation>
    </message>
    <message>
        <source>内容库文件夹 %1 不存在或不可写</source>
        <translation>The content store folder %1 does not exist or cannot be written</translation>
    </message>
    <message>
        <source>上传地址 %1 不能使用：只接受 https（本机地址也可用 http）</source>
        <translation>The upload address %1 cannot be used: only https is taken (http too for this computer&apos;s own address)</translation>
    </message>
    <message>
        <source>无法读取 CA 证书 %1</source>
        <translation>Cannot read the CA certificate %1</translation>
    </message>
    <message>
        <source>内容库出错</source>
        <translation>The content store failed</translation>
    </message>
    <message>
        <source>文件 %1 的校验值无效</source>
        <translation>The digest of the file %1 is not valid</translation>
    </message>
    <message>
        <source>没有设置内容库</source>
        <translation>No content store is set</translation>
    </message>
    <message>
        <source>无法在内容库中建立文件夹 %1</source>
        <translation>Cannot make the folder %1 in the content store</translation>
    </message>
    <message>
        <source>无法读取文件 %1：%2</source>
        <translation>Cannot read the file %1: %2</translation>
    </message>
    <message>
        <source>无法在内容库中写入 %1：%2</source>
        <translation>Cannot write into the content store %1: %2</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>无法写入内容库 %1：%2</source>
        <translation>Cannot write into the content store %1: %2</translation>
    </message>
    <message>
        <source>文件 %1 在校验后被改动过，未放入内容库</source>
        <translation>The file %1 changed after its digest was taken; it was not put into the content store</translation>
    </message>
    <message>
        <source>内容库 %1 无法连接：%2</source>
        <translation>Cannot reach the content store %1: %2</translation>
    </message>
    <message>
        <source>内容库 %1 拒绝存放 %2（HTTP %3）</source>
        <translation>The content store %1 refused to take %2 (HTTP %3)</translation>
    </message>
</context>
<context>
    <name>TemplateLayout</name>
    <message>
        <source>窗口数%1超过终端能播放的%2个</source>
        <translation>%1 windows is more than the %2 a terminal can play</translation>
    </message>
    <message>
        <source>模板文件有误：%1</source>
        <translation>The template file is faulty: %1</translation>
    </message>
    <message>
        <source>屏幕尺寸%1×%2无效</source>
        <translation>The screen size %1×%2 is not valid</translation>
    </message>
    <message>
        <source>没有任何面板</source>
        <translation>there are no panels</translation>
    </message>
    <message>
        <source>窗口数%1与面板数%2不符</source>
        <translation>the number of windows (%1) does not match the number of panels (%2)</translation>
    </message>
    <message>
        <source>第%1个面板的编号是%2</source>
        <translation>panel %1 is numbered %2</translation>
    </message>
    <message>
        <source>Panel%1的尺寸为负</source>
        <translation>Panel%1 has a negative size</translation>
    </message>
    <message>
        <source>Panel%1的容器Panel%2不是编号更小的面板</source>
        <translation>the container Panel%2 of Panel%1 is not a panel with a lower number</translation>
    </message>
    <message>
        <source>Panel%1显示窗口%2，不能容纳Panel%3</source>
        <translation>Panel%1 shows window %2 and cannot contain Panel%3</translation>
    </message>
    <message>
        <source>Panel%1显示的窗口%2超出窗口数%3</source>
        <translation>window %2 shown by Panel%1 is beyond the number of windows (%3)</translation>
    </message>
    <message>
        <source>窗口%1同时由Panel%2和Panel%3显示</source>
        <translation>window %1 is shown by both Panel%2 and Panel%3</translation>
    </message>
    <message>
        <source>没有面板显示窗口%1</source>
        <translation>no panel shows window %1</translation>
    </message>
    <message>
        <source>Panel%1既不显示窗口也不容纳其他面板</source>
        <translation>Panel%1 neither shows a window nor contains other panels</translation>
    </message>
    <message>
        <source>面板数%1多于文件中的段数</source>
        <translation>there are more panels (%1) than sections in the file</translation>
    </message>
    <message>
        <source>缺少[%1]段</source>
        <translation>the section [%1] is missing</translation>
    </message>
    <message>
        <source>[%1]的Align值无效</source>
        <translation>the Align value of [%1] is not valid</translation>
    </message>
    <message>
        <source>[%1]的Splitter Align值无效</source>
        <translation>the Splitter Align value of [%1] is not valid</translation>
    </message>
</context>
<context>
    <name>TermItem</name>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关（计划）</source>
        <translation>Off (scheduled)</translation>
    </message>
    <message>
        <source>关（手动）</source>
        <translation>Off (manual)</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Playing</translation>
    </message>
</context>
<context>
    <name>TermScreenshot</name>
    <message>
        <source>该终端不支持屏幕截图</source>
        <translation>This terminal does not support screenshots</translation>
    </message>
    <message>
        <source>屏幕已按计划关闭</source>
        <translation>Screen switched off by the schedule</translation>
    </message>
    <message>
        <source>屏幕已手动关闭</source>
        <translation>Screen switched off by hand</translation>
    </message>
    <message>
        <source>终端未联机</source>
        <translation>Terminal offline</translation>
    </message>
    <message>
        <source>终端无法读取屏幕</source>
        <translation>The terminal cannot read its screen</translation>
    </message>
    <message>
        <source>截图失败：%1</source>
        <translation>Screenshot failed: %1</translation>
    </message>
    <message>
        <source>终端的回答无法识别：%1</source>
        <translation>The terminal&apos;s reply cannot be understood: %1</translation>
    </message>
    <message>
        <source>图片没有传完</source>
        <translation>The picture did not arrive in full</translation>
    </message>
</context>
<context>
    <name>UpgradeRepository</name>
    <message>
        <source>设置中没有软件仓库的地址（[Upgrade] Repository=）</source>
        <translation>No repository address in the settings ([Upgrade] Repository=)</translation>
    </message>
    <message>
        <source>libcurl 无法初始化</source>
        <translation>libcurl cannot be initialised</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>软件仓库中没有 %1</source>
        <translation>The repository holds no %1</translation>
    </message>
</context>
<context>
    <name>quorvel::AlertCenter</name>
    <message>
        <source>%1 个新告警</source>
        <translation>%1 new alert(s)</translation>
    </message>
    <message>
        <source>告警：%1 %2</source>
        <translation>Alert: %1 %2</translation>
    </message>
    <message>
        <source>Quorvel 告警</source>
        <translation>Quorvel alert</translation>
    </message>
</context>
<context>
    <name>quorvel::AlertEngine</name>
    <message>
        <source>同步组时钟不准</source>
        <translation>Sync group clock off</translation>
    </message>
    <message>
        <source>同步组“%1”：终端时钟没有与时间源同步（%2）</source>
        <translation>Sync group “%1”: the terminal&apos;s clock is not synchronised to its time source (%2)</translation>
    </message>
    <message>
        <source>同步组“%1”：终端时钟的偏差不明（%2）</source>
        <translation>Sync group “%1”: the terminal&apos;s clock offset is not known (%2)</translation>
    </message>
    <message>
        <source>同步组“%1”：终端时钟与时间源相差 %2 毫秒（允许 %3 毫秒）</source>
        <translation>Sync group “%1”: the terminal&apos;s clock is %2 ms off its time source (%3 ms allowed)</translation>
    </message>
    <message>
        <source>窗口%1</source>
        <translation>Window %1</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>播放程序频繁重启</source>
        <translation>Player restarting often</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Low disk space</translation>
    </message>
    <message>
        <source>跳过节目</source>
        <translation>Source skipped</translation>
    </message>
    <message>
        <source>时钟偏差</source>
        <translation>Clock drift</translation>
    </message>
    <message>
        <source>自 %1 起没有应答</source>
        <translation>No answer since %1</translation>
    </message>
    <message>
        <source>最近一小时重启了 %1 次</source>
        <translation>Restarted %1 times in the last hour</translation>
    </message>
    <message>
        <source>剩余 %1%（%2 / %3）</source>
        <translation>%1% free (%2 / %3)</translation>
    </message>
    <message>
        <source>终端时钟比控制台快 %1 秒</source>
        <translation>The terminal&apos;s clock is %1 s ahead of the console&apos;s</translation>
    </message>
    <message>
        <source>终端时钟比控制台慢 %1 秒</source>
        <translation>The terminal&apos;s clock is %1 s behind the console&apos;s</translation>
    </message>
    <message>
        <source>，另有 %1 条</source>
        <translation>, and %1 more</translation>
    </message>
    <message>
        <source>文件过大（%1 字节）</source>
        <translation>the file is too large (%1 bytes)</translation>
    </message>
    <message>
        <source>%1 不是普通文件</source>
        <translation>%1 is not a plain file</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>内容下载失败</source>
        <translation>Content download failed</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>quorvel::AlertMailer</name>
    <message>
        <source>无法启动邮件发送</source>
        <translation>Cannot start sending mail</translation>
    </message>
    <message>
        <source>自 %1</source>
        <translation>Since %1</translation>
    </message>
    <message>
        <source>[Quorvel] 告警已解除：%1 %2</source>
        <translation>[Quorvel] Alert cleared: %1 %2</translation>
    </message>
    <message>
        <source>[Quorvel] 告警：%1 %2</source>
        <translation>[Quorvel] Alert: %1 %2</translation>
    </message>
    <message>
        <source>[Quorvel] %1 条新告警</source>
        <translation>[Quorvel] %1 new alerts</translation>
    </message>
    <message>
        <source>[Quorvel] %1 条告警已解除</source>
        <translation>[Quorvel] %1 alerts cleared</translation>
    </message>
    <message>
        <source>[Quorvel] %1 条新告警，%2 条告警已解除</source>
        <translation>[Quorvel] %1 new alerts, %2 alerts cleared</translation>
    </message>
    <message>
        <source>新告警：</source>
        <translation>New alerts:</translation>
    </message>
    <message>
        <source>已解除：</source>
        <translation>Cleared:</translation>
    </message>
    <message>
        <source>邮件服务器、发件人和收件人都要填写</source>
        <translation>Please fill in the mail server, the sender and the recipients</translation>
    </message>
    <message>
        <source>[Quorvel] 测试邮件</source>
        <translation>[Quorvel] Test mail</translation>
    </message>
    <message>
        <source>这是 Quorvel 控制台发出的测试邮件。收到它，说明告警邮件的设置可用。
</source>
        <translation>This is a test mail from the Quorvel console. If you received it, the alert mail settings work.
</translation>
    </message>
    <message>
        <source>（第 %1 次）</source>
        <translation>(%1 times)</translation>
    </message>
    <message>
        <source>另有 %1 条较早的告警因等待发送的过多而略去。</source>
        <translation>%1 earlier alerts were left out: too many were waiting to be sent.</translation>
    </message>
    <message>
        <source>文件过大（%1 字节）</source>
        <translation>the file is too large (%1 bytes)</translation>
    </message>
    <message>
        <source>不是未发送告警的文件</source>
        <translation>not a file of unsent alerts</translation>
    </message>
    <message>
        <source>恢复于 %1</source>
        <translation>cleared at %1</translation>
    </message>
</context>
<context>
    <name>quorvel::BrokerServer</name>
    <message>
        <source>无法连接代理服务器 %1</source>
        <translation>Cannot connect to the broker %1</translation>
    </message>
    <message>
        <source>无法连接代理服务器 %1：%2</source>
        <translation>Cannot connect to the broker %1: %2</translation>
    </message>
    <message>
        <source>代理服务器拒绝了订阅 %1（检查账户 %2 的权限）</source>
        <translation>The broker refused the subscription %1 (check the permissions of the account %2)</translation>
    </message>
    <message>
        <source>另一个终端程序以相同的终端编号 %1 连接了代理服务器（检查是否有克隆的终端）</source>
        <translation>Another agent has connected to the broker with the same terminal Id %1 (look for a cloned terminal)</translation>
    </message>
    <message>
        <source>代理服务器的 ACL 不允许账户 %1 使用主题 %2：无法发现使用相同终端编号的其他终端</source>
        <translation>The broker&apos;s ACL does not let the account %1 use the topic %2: other agents with the same terminal Id cannot be noticed</translation>
    </message>
</context>
<context>
    <name>quorvel::BrokerSession</name>
    <message>
        <source>无法向代理服务器订阅终端状态</source>
        <translation>Cannot subscribe to the terminals&apos; status on the broker</translation>
    </message>
    <message>
        <source>代理服务器拒绝了订阅 %1（检查账户 %2 的权限）</source>
        <translation>The broker refused the subscription %1 (check the permissions of the account %2)</translation>
    </message>
    <message>
        <source>代理服务器 %1 没有及时回应</source>
        <translation>The broker %1 did not answer in time</translation>
    </message>
    <message>
        <source>无法连接代理服务器 %1：%2</source>
        <translation>Cannot connect to the broker %1: %2</translation>
    </message>
    <message>
        <source>无法向代理服务器订阅</source>
        <translation>Cannot subscribe at the broker</translation>
    </message>
    <message>
        <source>代理服务器拒绝了订阅（账户没有此终端的权限）</source>
        <translation>The broker refused the subscription (the account has no permission for this terminal)</translation>
    </message>
    <message>
        <source>终端经代理服务器发来过大的消息（%1 字节），连接已断开</source>
        <translation>The terminal sent too large a message through the broker (%1 bytes); the connection was closed</translation>
    </message>
</context>
<context>
    <name>quorvel::BrokerSettings</name>
    <message>
        <source>代理服务器地址 %1 不加密，只有设置 AllowPlain=1 时才能使用</source>
        <translation>The broker address %1 is not encrypted; it can only be used with AllowPlain=1</translation>
    </message>
    <message>
        <source>代理服务器地址 %1 无效：应为 mqtts://主机:端口</source>
        <translation>The broker address %1 is not valid: it should be mqtts://host:port</translation>
    </message>
    <message>
        <source>无法读取密码文件 %1：%2</source>
        <translation>Cannot read the password file %1: %2</translation>
    </message>
    <message>
        <source>密码文件 %1 不是普通文件</source>
        <translation>The password file %1 is not a regular file</translation>
    </message>
    <message>
        <source>密码文件 %1 其他用户也能读取，拒绝使用（请执行 chmod 600）</source>
        <translation>The password file %1 can be read by other users and is refused (run chmod 600)</translation>
    </message>
    <message>
        <source>无法读取密码文件 %1</source>
        <translation>Cannot read the password file %1</translation>
    </message>
    <message>
        <source>密码文件 %1 是空的</source>
        <translation>The password file %1 is empty</translation>
    </message>
    <message>
        <source>无法读取私钥文件 %1：%2</source>
        <translation>Cannot read the key file %1: %2</translation>
    </message>
    <message>
        <source>私钥文件 %1 不是普通文件</source>
        <translation>The key file %1 is not a regular file</translation>
    </message>
    <message>
        <source>私钥文件 %1 其他用户也能读取，拒绝使用（请执行 chmod 600）</source>
        <translation>The key file %1 is readable by other users and is refused (run chmod 600 on it)</translation>
    </message>
</context>
<context>
    <name>quorvel::BrokerStatusWatch</name>
    <message>
        <source>无法向代理服务器订阅终端状态</source>
        <translation>Cannot subscribe to the terminals&apos; status on the broker</translation>
    </message>
    <message>
        <source>代理服务器拒绝了订阅 %1（检查账户 %2 的权限）</source>
        <translation>The broker refused the subscription %1 (check the permissions of the account %2)</translation>
    </message>
    <message>
        <source>代理服务器 %1 没有及时回应</source>
        <translation>The broker %1 did not answer in time</translation>
    </message>
    <message>
        <source>无法连接代理服务器 %1：%2</source>
        <translation>Cannot connect to the broker %1: %2</translation>
    </message>
    <message>
        <source>账户 %1 读不到代理服务器上的任何消息（检查 ACL 中它的读取权限）</source>
        <translation>The account %1 can read no message on the broker (check its read permissions in the ACL)</translation>
    </message>
    <message>
        <source>账户 %1 无权清除终端回复主题上的保留消息（ACL 需允许它写入 %2）</source>
        <translation>The account %1 may not clear retained messages on the terminals&apos; reply topics (the ACL must let it write to %2)</translation>
    </message>
    <message>
        <source>无法向代理服务器订阅</source>
        <translation>Cannot subscribe at the broker</translation>
    </message>
    <message>
        <source>无法经代理服务器发送</source>
        <translation>Cannot send through the broker</translation>
    </message>
</context>
<context>
    <name>quorvel::BrokerStream</name>
    <message>
        <source>终端编号 %1 无效</source>
        <translation>The terminal ID %1 is not valid</translation>
    </message>
    <message>
        <source>无法经代理服务器发送</source>
        <translation>Cannot send through the broker</translation>
    </message>
    <message>
        <source>终端在传完之前关闭了连接</source>
        <translation>The terminal closed the connection before the transfer was complete</translation>
    </message>
</context>
<context>
    <name>quorvel::ClockText</name>
    <message>
        <source>“%1”不是有效的时间</source>
        <translation>&quot;%1&quot; is not a valid time</translation>
    </message>
    <message>
        <source>“%1”不是有效的日期</source>
        <translation>&quot;%1&quot; is not a valid date</translation>
    </message>
</context>
<context>
    <name>quorvel::CommandClient</name>
    <message>
        <source>终端 %1 经代理服务器连接：网络唤醒只能唤醒与控制台在同一局域网内的终端</source>
        <translation>Terminal %1 is connected through the broker: wake-on-LAN can only wake terminals on the same local network as the console</translation>
    </message>
</context>
<context>
    <name>quorvel::CommandRound</name>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>成功 %1，失败 %2，未联机 %3</source>
        <translation>%1 succeeded, %2 failed, %3 offline</translation>
    </message>
    <message>
        <source>，已取消 %1</source>
        <translation>, %1 cancelled</translation>
    </message>
    <message>
        <source>，未完成 %1</source>
        <translation>, %1 not finished</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>正在连接</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>正在发送</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Succeeded</translation>
    </message>
    <message>
        <source>终端拒绝（%1）</source>
        <translation>Refused by the terminal (%1)</translation>
    </message>
    <message>
        <source>未联机</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>本机无法再启动线程，命令没有发出</source>
        <translation>This computer cannot start another thread; the command was not sent</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>；从控制台 %1，从内容库 %2</source>
        <translation>; from the console %1, from the content store %2</translation>
    </message>
</context>
<context>
    <name>quorvel::FontColorDialog</name>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>粗体</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>斜体</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>下划线</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>删除线</source>
        <translation>Strikeout</translation>
    </message>
    <message>
        <source>字体：</source>
        <translation>Font:</translation>
    </message>
    <message>
        <source>大小：</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>字形：</source>
        <translation>Style:</translation>
    </message>
    <message>
        <source>颜色：</source>
        <translation>Color:</translation>
    </message>
    <message>
        <source>示例</source>
        <translation>Sample</translation>
    </message>
    <message>
        <source>AaBbYyZz 字幕示例</source>
        <translation>AaBbYyZz Sample caption</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quorvel::FontSpec</name>
    <message>
        <source>字体“%1”无法识别：应有字体名、样式、字号和颜色四个部分</source>
        <translation>The font &quot;%1&quot; cannot be read: it should have four parts, face, style, size and color</translation>
    </message>
    <message>
        <source>字体“%1”的字号“%2”不是有效的整数</source>
        <translation>The size &quot;%2&quot; of the font &quot;%1&quot; is not a valid integer</translation>
    </message>
    <message>
        <source>字体“%1”的颜色“%2”不是有效的整数</source>
        <translation>The color &quot;%2&quot; of the font &quot;%1&quot; is not a valid integer</translation>
    </message>
</context>
<context>
    <name>quorvel::JournalModel</name>
    <message>
        <source>上传模板</source>
        <translation>Upload template</translation>
    </message>
    <message>
        <source>发送文件</source>
        <translation>Send file</translation>
    </message>
    <message>
        <source>分配播放计划</source>
        <translation>Assign schedule</translation>
    </message>
    <message>
        <source>播放模板</source>
        <translation>Play template</translation>
    </message>
    <message>
        <source>执行播放计划</source>
        <translation>Run schedule</translation>
    </message>
    <message>
        <source>停止播放</source>
        <translation>Stop playing</translation>
    </message>
    <message>
        <source>播放通知</source>
        <translation>Play notice</translation>
    </message>
    <message>
        <source>屏幕开关</source>
        <translation>Screen on/off</translation>
    </message>
    <message>
        <source>校准时间</source>
        <translation>Set clock</translation>
    </message>
    <message>
        <source>删除文件</source>
        <translation>Delete files</translation>
    </message>
    <message>
        <source>远程开机</source>
        <translation>Wake on LAN</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Shut down</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Succeeded</translation>
    </message>
    <message>
        <source>被拒绝</source>
        <translation>Refused</translation>
    </message>
    <message>
        <source>未联机</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>未发送</source>
        <translation>Not sent</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>用户</source>
        <translation>User</translation>
    </message>
    <message>
        <source>计算机</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>程序</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>命令</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Argument</translation>
    </message>
    <message>
        <source>终端ID</source>
        <translation>Terminal ID</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>详情</source>
        <translation>Details</translation>
    </message>
</context>
<context>
    <name>quorvel::MqttClient</name>
    <message>
        <source>%1 秒内没有回应</source>
        <translation>no answer within %1 s</translation>
    </message>
    <message>
        <source>无法读取证书文件 %1</source>
        <translation>Cannot read the certificate file %1</translation>
    </message>
    <message>
        <source>CertFile 与 KeyFile 必须同时设置</source>
        <translation>CertFile and KeyFile must be set together</translation>
    </message>
    <message>
        <source>无法创建代理服务器连接</source>
        <translation>Cannot create the broker connection</translation>
    </message>
    <message>
        <source>TLS 设置无效：%1</source>
        <translation>The TLS settings are not valid: %1</translation>
    </message>
    <message>
        <source>无法连接代理服务器 %1：%2</source>
        <translation>Cannot connect to the broker %1: %2</translation>
    </message>
    <message>
        <source>无法启动代理服务器连接的线程</source>
        <translation>Cannot start the thread of the broker connection</translation>
    </message>
    <message>
        <source>代理服务器拒绝连接：%1</source>
        <translation>The broker refused the connection: %1</translation>
    </message>
    <message>
        <source>连接已关闭</source>
        <translation>The connection was closed</translation>
    </message>
    <message>
        <source>与代理服务器的连接断开：%1</source>
        <translation>The connection to the broker was lost: %1</translation>
    </message>
</context>
<context>
    <name>quorvel::PlayLogModel</name>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>终端ID</source>
        <translation>Terminal ID</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>模板</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>结束方式</source>
        <translation>Ended by</translation>
    </message>
</context>
<context>
    <name>quorvel::PlayMode</name>
    <message>
        <source>字幕模式</source>
        <translation>Caption</translation>
    </message>
    <message>
        <source>自定义模式</source>
        <translation>Custom program</translation>
    </message>
    <message>
        <source>视频模式</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>时钟模式</source>
        <translation>Clock</translation>
    </message>
    <message>
        <source>Flash模式</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>HTML模式</source>
        <translation>Web page</translation>
    </message>
    <message>
        <source>PPT模式</source>
        <translation>Slide show</translation>
    </message>
    <message>
        <source>万能模式</source>
        <translation>Universal</translation>
    </message>
</context>
<context>
    <name>quorvel::ProgramPlayer</name>
    <message>
        <source>运行&quot;%1&quot;失败！</source>
        <translation>Could not run &quot;%1&quot;!</translation>
    </message>
</context>
<context>
    <name>quorvel::ScreenTile</name>
    <message>
        <source>双击显示原大小的截图</source>
        <translation>Double-click to show the screenshot at full size</translation>
    </message>
    <message>
        <source>%1    安装位置：%2</source>
        <translation>%1    Location: %2</translation>
    </message>
    <message>
        <source>正在截图...</source>
        <translation>Taking screenshot...</translation>
    </message>
    <message>
        <source>截图时间：%1</source>
        <translation>Taken: %1</translation>
    </message>
    <message>
        <source>截图时间：-</source>
        <translation>Taken: -</translation>
    </message>
    <message>
        <source>无截图</source>
        <translation>No screenshot</translation>
    </message>
</context>
<context>
    <name>quorvel::SourceListFrame</name>
    <message>
        <source>画面：</source>
        <translation>Picture:</translation>
    </message>
    <message>
        <source>拉伸填满</source>
        <translation>Stretch to fill</translation>
    </message>
    <message>
        <source>保持比例</source>
        <translation>Keep aspect ratio</translation>
    </message>
    <message>
        <source>背景色：</source>
        <translation>Background:</translation>
    </message>
    <message>
        <source>添加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>编辑...</source>
        <translation>Edit...</translation>
    </message>
    <message>
        <source>去除[&amp;R]</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>循环播放</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>速度：</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>拼接屏</source>
        <translation>Video wall</translation>
    </message>
    <message>
        <source>列数：</source>
        <translation>Columns:</translation>
    </message>
    <message>
        <source>行数：</source>
        <translation>Rows:</translation>
    </message>
    <message>
        <source>拼缝（像素）：</source>
        <translation>Bezel (pixels):</translation>
    </message>
    <message>
        <source>本屏所在列：</source>
        <translation>This screen&apos;s column:</translation>
    </message>
    <message>
        <source>本屏所在行：</source>
        <translation>This screen&apos;s row:</translation>
    </message>
</context>
<context>
    <name>quorvel::TAboutForm</name>
    <message>
        <source>关于Quorvel</source>
        <translation>About Quorvel</translation>
    </message>
    <message>
        <source>版本: 2.0</source>
        <translation>Version: 2.0</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>quorvel::TAddTermForm</name>
    <message>
        <source>IPv4 地址；经代理服务器连接的终端写 mqtt:终端编号（先在“设置”→“代理服务器...”中设置服务器）</source>
        <translation>IPv4 address; for a terminal reached through a broker write mqtt:terminal-ID (set up the broker first under &quot;Settings&quot; → &quot;Broker...&quot;)</translation>
    </message>
    <message>
        <source>终端编号无效：mqtt: 后面应是代理服务器上的终端编号（字母、数字、“.”、“_”、“-”）！</source>
        <translation>Invalid terminal ID: mqtt: must be followed by the terminal&apos;s ID on the broker (letters, digits, &quot;.&quot;, &quot;_&quot;, &quot;-&quot;)!</translation>
    </message>
    <message>
        <source>添加终端</source>
        <translation>Add Terminal</translation>
    </message>
    <message>
        <source>编号（ID）：</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source>组号：</source>
        <translation>Group:</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>物理地址：</source>
        <translation>MAC address:</translation>
    </message>
    <message>
        <source>显示屏位置：</source>
        <translation>Screen location:</translation>
    </message>
    <message>
        <source>备注：</source>
        <translation>Notes:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ID号不能为空！</source>
        <translation>The ID cannot be empty!</translation>
    </message>
    <message>
        <source>IP地址不能为空！</source>
        <translation>The IP address cannot be empty!</translation>
    </message>
    <message>
        <source>无效的物理地址！</source>
        <translation>Invalid MAC address!</translation>
    </message>
</context>
<context>
    <name>quorvel::TAlertSetForm</name>
    <message>
        <source>同步组终端的时钟与时间源相差超过</source>
        <translation>Clock of a sync group&apos;s terminal off its time source by more than</translation>
    </message>
    <message>
        <source> 毫秒</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>告警设置</source>
        <translation>Alert Settings</translation>
    </message>
    <message>
        <source>告警规则</source>
        <translation>Alert rules</translation>
    </message>
    <message>
        <source>终端离线超过</source>
        <translation>Terminal offline for more than</translation>
    </message>
    <message>
        <source> 分钟</source>
        <translation> min</translation>
    </message>
    <message>
        <source>一小时内播放程序重启超过</source>
        <translation>Player restarted within an hour more than</translation>
    </message>
    <message>
        <source> 次</source>
        <translation> times</translation>
    </message>
    <message>
        <source>磁盘剩余空间低于</source>
        <translation>Free disk space below</translation>
    </message>
    <message>
        <source> %</source>
        <translation> %</translation>
    </message>
    <message>
        <source>有节目被跳过</source>
        <translation>A programme was skipped</translation>
    </message>
    <message>
        <source>终端时钟与控制台相差超过</source>
        <translation>Terminal clock differs from the console by more than</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>告警邮件</source>
        <translation>Alert mail</translation>
    </message>
    <message>
        <source>STARTTLS（通常为端口 587）</source>
        <translation>STARTTLS (usually port 587)</translation>
    </message>
    <message>
        <source>TLS（通常为端口 465）</source>
        <translation>TLS (usually port 465)</translation>
    </message>
    <message>
        <source>保存邮箱密码的文件，只有本用户可读（chmod 600）；密码本身不写入设置文件</source>
        <translation>The file holding the mailbox password, readable by this user only (chmod 600); the password itself is never written to the settings file</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>多个地址用逗号分开</source>
        <translation>Separate several addresses with commas</translation>
    </message>
    <message>
        <source>这段时间内产生的告警合在一封邮件里发出</source>
        <translation>Alerts raised within this time are sent together in one mail</translation>
    </message>
    <message>
        <source>发送测试邮件</source>
        <translation>Send test mail</translation>
    </message>
    <message>
        <source>SMTP 服务器：</source>
        <translation>SMTP server:</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>加密方式：</source>
        <translation>Encryption:</translation>
    </message>
    <message>
        <source>账号：</source>
        <translation>Account:</translation>
    </message>
    <message>
        <source>密码文件：</source>
        <translation>Password file:</translation>
    </message>
    <message>
        <source>发件人：</source>
        <translation>From:</translation>
    </message>
    <message>
        <source>收件人：</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>合并发送时间：</source>
        <translation>Combine alerts over:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>选择密码文件</source>
        <translation>Choose password file</translation>
    </message>
    <message>
        <source>测试邮件已发出</source>
        <translation>Test mail sent</translation>
    </message>
    <message>
        <source>测试邮件未能发出：%1</source>
        <translation>The test mail could not be sent: %1</translation>
    </message>
    <message>
        <source>请先填写 SMTP 服务器、发件人和收件人</source>
        <translation>Please fill in the SMTP server, sender and recipients first</translation>
    </message>
    <message>
        <source>正在发送…</source>
        <translation>Sending…</translation>
    </message>
    <message>
        <source>密码文件 %1 不能使用：%2
设置仍会保存，请改好密码文件。</source>
        <translation>The password file %1 cannot be used: %2
The settings are saved all the same; please fix the password file.</translation>
    </message>
    <message>
        <source>设置无法保存到 %1：%2</source>
        <translation>The settings could not be saved to %1: %2</translation>
    </message>
    <message>
        <source>留空则只信任系统的证书</source>
        <translation>Empty: the system&apos;s certificates only</translation>
    </message>
    <message>
        <source>邮件服务器的证书由本单位自己的证书机构签发时，在这里指定该机构的 CA 证书（PEM 格式）</source>
        <translation>When the mail server&apos;s certificate was issued by your site&apos;s own certificate authority, name that authority&apos;s CA certificate (PEM) here</translation>
    </message>
    <message>
        <source>CA 证书：</source>
        <translation>CA certificate:</translation>
    </message>
    <message>
        <source>选择 CA 证书</source>
        <translation>Choose CA certificate</translation>
    </message>
    <message>
        <source>证书 (*.crt *.pem);;所有文件 (*)</source>
        <translation>Certificates (*.crt *.pem);;All files (*)</translation>
    </message>
    <message>
        <source>无法读取 CA 证书 %1
设置仍会保存，请改好 CA 证书的文件名。</source>
        <translation>The CA certificate %1 cannot be read.
The settings are saved all the same; please fix the file name of the CA certificate.</translation>
    </message>
    <message>
        <source>从内容库下载文件失败</source>
        <translation>A download from the content store failed</translation>
    </message>
</context>
<context>
    <name>quorvel::TAlertsForm</name>
    <message>
        <source>告警</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>终端</source>
        <translation>Terminal</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>规则</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>详情</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>邮件</source>
        <translation>Mail</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Acknowledge</translation>
    </message>
    <message>
        <source>确认选定的告警：已恢复的告警从列表中移除，未恢复的恢复后移除</source>
        <translation>Acknowledge the selected alerts: cleared alerts leave the list now, the others once they clear</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>已恢复 %1</source>
        <translation>Cleared %1</translation>
    </message>
    <message>
        <source>未恢复</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>（已确认）</source>
        <translation> (acknowledged)</translation>
    </message>
    <message>
        <source>以下终端的终端程序不报告运行状况，只能检查是否离线：%1</source>
        <translation>The terminal software of these terminals does not report its health; only whether they are offline can be checked: %1</translation>
    </message>
    <message>
        <source>待发送</source>
        <translation>Pending</translation>
    </message>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>未能发送：%1（稍后重试）</source>
        <translation>Not sent: %1 (will retry)</translation>
    </message>
    <message>
        <source>终端,IP地址,规则,开始时间,恢复时间,详情,已确认,邮件</source>
        <translation>Terminal,IP address,Rule,Started,Cleared,Details,Acknowledged,Mail</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>导出告警</source>
        <translation>Export alerts</translation>
    </message>
    <message>
        <source>告警.csv</source>
        <translation>alerts.csv</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>，共 %1 次，最近一次 %2</source>
        <translation>, %1 times, last %2</translation>
    </message>
    <message>
        <source>未发送：等待发送的告警过多</source>
        <translation>Not sent: too many alerts were waiting</translation>
    </message>
</context>
<context>
    <name>quorvel::TAnymodeFrame</name>
    <message>
        <source>节目来源（可以是视频、图片、Flash或幻灯片文件）</source>
        <translation>Sources (videos, pictures, Flash clips or slide shows)</translation>
    </message>
    <message>
        <source>视频文件|*.mpeg;*.avi;*.wmv;*.asf;*.mpg;*.asx|图片文件|*.jpg;*.bmp;*.gif|幻灯片文件|*.ppt;*.pps;*.pot|Flash文件|*.swf|所有文件|*.*</source>
        <translation>Video files|*.mpeg;*.avi;*.wmv;*.asf;*.mpg;*.asx|Picture files|*.jpg;*.bmp;*.gif|Slide shows|*.ppt;*.pps;*.pot|Flash files|*.swf|All files|*.*</translation>
    </message>
</context>
<context>
    <name>quorvel::TBrokerForm</name>
    <message>
        <source>代理服务器</source>
        <translation>Broker</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>地址：</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>账户：</source>
        <translation>Account:</translation>
    </message>
    <message>
        <source>密码文件：</source>
        <translation>Password file:</translation>
    </message>
    <message>
        <source>选择密码文件</source>
        <translation>Choose password file</translation>
    </message>
    <message>
        <source>CA 证书：</source>
        <translation>CA certificate:</translation>
    </message>
    <message>
        <source>选择 CA 证书</source>
        <translation>Choose CA certificate</translation>
    </message>
    <message>
        <source>证书 (*.crt *.pem);;所有文件 (*)</source>
        <translation>Certificates (*.crt *.pem);;All files (*)</translation>
    </message>
    <message>
        <source>主题前缀：</source>
        <translation>Topic prefix:</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>主题前缀不能含有“+”或“#”</source>
        <translation>The topic prefix cannot contain &quot;+&quot; or &quot;#&quot;</translation>
    </message>
    <message>
        <source>请指定账户 %1 的密码文件</source>
        <translation>Please choose the password file of account %1</translation>
    </message>
    <message>
        <source>无法读取 CA 证书 %1</source>
        <translation>Cannot read the CA certificate %1</translation>
    </message>
    <message>
        <source>请填写代理服务器的地址</source>
        <translation>Please enter the broker&apos;s address</translation>
    </message>
    <message>
        <source>已连接代理服务器 %1。</source>
        <translation>Connected to the broker %1.</translation>
    </message>
    <message>
        <source>连接代理服务器失败：%1</source>
        <translation>Could not connect to the broker: %1</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>允许不加密的连接 (mqtt://)</source>
        <translation>Allow unencrypted connections (mqtt://)</translation>
    </message>
    <message>
        <source>不加密时，账户的密码以明文经网络传输。只在可信的网络上使用。</source>
        <translation>Without encryption the account&apos;s password crosses the network in clear. Use it only on a network you trust.</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>控制台与代理服务器之间的心跳间隔。连接无声无息地中断（断网、断电）后，控制台最迟约在这个时间的 2 倍内发觉，经代理服务器连接的终端随即都显示未联机。终端的代理程序停止后，约在该终端 tarrow.ini 中 KeepAlive 的 1.5 倍时间内显示未联机。</source>
        <translation>The keep-alive between the console and the broker. When the connection dies without a word (network or power cut), the console notices within about twice this time, and all terminals behind the broker then show as off line. A terminal whose agent stops shows as off line within about 1.5 times the KeepAlive in that terminal&apos;s tarrow.ini.</translation>
    </message>
    <message>
        <source>客户端证书：</source>
        <translation>Client certificate:</translation>
    </message>
    <message>
        <source>选择客户端证书</source>
        <translation>Choose the client certificate</translation>
    </message>
    <message>
        <source>私钥：</source>
        <translation>Private key:</translation>
    </message>
    <message>
        <source>选择客户端证书的私钥</source>
        <translation>Choose the client certificate&apos;s private key</translation>
    </message>
    <message>
        <source>私钥 (*.key *.pem);;所有文件 (*)</source>
        <translation>Private keys (*.key *.pem);;All files (*)</translation>
    </message>
    <message>
        <source>心跳间隔：</source>
        <translation>Keep-alive:</translation>
    </message>
    <message>
        <source>经代理服务器连接的终端，在终端列表中的地址写作 mqtt:终端编号。地址留空则不使用代理服务器。密码保存在只有本用户能读取的文件中（chmod 600），不写入设置文件。客户端证书可选，用于要求客户端证书的代理服务器；它的私钥文件同样只能由本用户读取。</source>
        <translation>A terminal reached through the broker has the address mqtt:terminal-ID in the terminal list. Leave the address empty to use no broker. The password is kept in a file only this user can read (chmod 600), never in the settings file. The client certificate is optional, for a broker that asks for one; its key file too must be readable by this user only.</translation>
    </message>
    <message>
        <source>地址 %1 不加密，只有勾选“%2”时才能使用</source>
        <translation>The address %1 is not encrypted: it can be used only with &quot;%2&quot; ticked</translation>
    </message>
    <message>
        <source>客户端证书和私钥必须同时指定</source>
        <translation>Give the client certificate and its private key together, or neither</translation>
    </message>
    <message>
        <source>无法读取客户端证书 %1</source>
        <translation>Cannot read the client certificate %1</translation>
    </message>
</context>
<context>
    <name>quorvel::TCheckStatusThread</name>
    <message>
        <source>终端状态（代理服务器）：%1</source>
        <translation>Terminal status (broker): %1</translation>
    </message>
</context>
<context>
    <name>quorvel::TContentForm</name>
    <message>
        <source>内容库</source>
        <translation>Content store</translation>
    </message>
    <message>
        <source>上传模板时经内容库分发媒体文件</source>
        <translation>Distribute the media files of uploaded templates through a content store</translation>
    </message>
    <message>
        <source>文件夹：</source>
        <translation>Folder:</translation>
    </message>
    <message>
        <source>上传地址 (PUT)：</source>
        <translation>Upload address (PUT):</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>选择内容库文件夹</source>
        <translation>Choose the content store folder</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <source>CA 证书：</source>
        <translation>CA certificate:</translation>
    </message>
    <message>
        <source>账户文件：</source>
        <translation>Account file:</translation>
    </message>
    <message>
        <source>控制台把每个文件按内容（SHA-256）放入内容库一次，终端从自己的 tarrow.ini [Content] Url 下载。内容库可以是本机或挂载的文件夹，也可以是接受 HTTP PUT 的网站（只用 https；本机地址也可用 http）。账户文件的第一行是“用户名:密码”或“Bearer 令牌”，只能由本用户读取（chmod 600）。终端下载失败的文件仍由控制台直接发送。</source>
        <translation>The console puts each file into the content store once, named by its content (SHA-256); terminals download it from the Url in [Content] of their own tarrow.ini. The store may be a local or mounted folder, or a web site that takes HTTP PUT (https only; http too for this computer&apos;s own address). The first line of the account file is &quot;user:password&quot; or &quot;Bearer token&quot;; only its owner may read it (chmod 600). A file a terminal fails to download is still sent directly by the console.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>quorvel::TCustModeFrame</name>
    <message>
        <source>用户自定义的可执行程序(EXE/BAT等)</source>
        <translation>Custom programs (executables, scripts)</translation>
    </message>
    <message>
        <source>*注意此处的文件路径必须是终端机上的有效路径</source>
        <translation>*Note: these paths must be valid on the terminal</translation>
    </message>
    <message>
        <source>限定在区域内运行</source>
        <translation>Keep within the window</translation>
    </message>
    <message>
        <source>请输入用户自定义可执行程序的路径</source>
        <translation>Enter the path of the custom program</translation>
    </message>
    <message>
        <source>请输入用户自定义可执行程序在终端机上的路径</source>
        <translation>Enter the path of the custom program on the terminal</translation>
    </message>
</context>
<context>
    <name>quorvel::TEditTaskForm</name>
    <message>
        <source>执行日</source>
        <translation>Days</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>至</source>
        <translation>Until</translation>
    </message>
    <message>
        <source>有日期的任务优先：在它的日期内，只执行有日期的任务，其他任务暂停（例如节假日计划）。</source>
        <translation>Tasks with dates come first: within their dates only tasks with dates run, and the others pause (for example a holiday schedule).</translation>
    </message>
    <message>
        <source>请至少选择一个星期几。</source>
        <translation>Please choose at least one day of the week.</translation>
    </message>
    <message>
        <source>结束日期不能早于开始日期。</source>
        <translation>The end date cannot be before the start date.</translation>
    </message>
    <message>
        <source>编辑任务</source>
        <translation>Edit Task</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>任务</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>模板</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quorvel::TFilesForm</name>
    <message>
        <source>选择文件</source>
        <translation>Choose source</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>欢迎光临！</source>
        <translation>Welcome!</translation>
    </message>
    <message>
        <source>文件/目录</source>
        <translation>File/folder</translation>
    </message>
    <message>
        <source>URL：</source>
        <translation>URL:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quorvel::TFlashModeFrame</name>
    <message>
        <source>Flash剪辑来源</source>
        <translation>Flash clip sources</translation>
    </message>
    <message>
        <source>Flash 影片|*.swf|所有文件|*.*</source>
        <translation>Flash movies|*.swf|All files|*.*</translation>
    </message>
</context>
<context>
    <name>quorvel::THtmlModeFrame</name>
    <message>
        <source>URL-网页地址</source>
        <translation>URL - web page address</translation>
    </message>
</context>
<context>
    <name>quorvel::TJournalForm</name>
    <message>
        <source>操作记录</source>
        <translation>Command Journal</translation>
    </message>
    <message>
        <source>终端ID或地址</source>
        <translation>Terminal ID or address</translation>
    </message>
    <message>
        <source>全部命令</source>
        <translation>All commands</translation>
    </message>
    <message>
        <source>用户</source>
        <translation>User</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message numerus="yes">
        <source>%n 条记录</source>
        <translation>
            <numerusform>%n record</numerusform>
            <numerusform>%n records</numerusform>
        </translation>
    </message>
    <message>
        <source>（只显示前 %1 条，请缩小日期范围或筛选）</source>
        <translation> (only the first %1 are shown: narrow the dates or the filters)</translation>
    </message>
    <message>
        <source>导出操作记录</source>
        <translation>Export Command Journal</translation>
    </message>
    <message>
        <source>操作记录.csv</source>
        <translation>command-journal.csv</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>quorvel::TMainForm</name>
    <message>
        <source>就绪...</source>
        <translation>Ready...</translation>
    </message>
    <message>
        <source>新建模板</source>
        <translation>New template</translation>
    </message>
    <message>
        <source>新建应用于终端界面的模板</source>
        <translation>Create a new template for the terminal screen</translation>
    </message>
    <message>
        <source>编辑模板</source>
        <translation>Edit template</translation>
    </message>
    <message>
        <source>编辑已有的终端界面模板</source>
        <translation>Edit an existing template</translation>
    </message>
    <message>
        <source>删除模板</source>
        <translation>Delete template</translation>
    </message>
    <message>
        <source>选择某一模板删除</source>
        <translation>Choose a template to delete</translation>
    </message>
    <message>
        <source>播放计划</source>
        <translation>Schedules</translation>
    </message>
    <message>
        <source>编制用于终端控制器的播放计划</source>
        <translation>Write schedules for the terminals</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存修改过的模板</source>
        <translation>Save the changed template</translation>
    </message>
    <message>
        <source>另存为...</source>
        <translation>Save as...</translation>
    </message>
    <message>
        <source>将终端界面模板另存一个名字</source>
        <translation>Save the template under another name</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关闭当前打开的窗口</source>
        <translation>Close the current window</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>退出Quorvel</source>
        <translation>Exit Quorvel</translation>
    </message>
    <message>
        <source>层叠</source>
        <translation>Cascade</translation>
    </message>
    <message>
        <source>平铺</source>
        <translation>Tile</translation>
    </message>
    <message>
        <source>关于...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>帮助内容</source>
        <translation>Help contents</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>无法保存设置到 %1：%2</source>
        <translation>Cannot save the settings to %1: %2</translation>
    </message>
    <message>
        <source>找不到帮助文件 %1，请重新安装控制台。</source>
        <translation>The help file %1 cannot be found. Please reinstall the console.</translation>
    </message>
    <message>
        <source>无法打开浏览器。帮助文件在 %1</source>
        <translation>Cannot open a web browser. The help file is %1</translation>
    </message>
    <message>
        <source>操作记录</source>
        <translation>Command Journal</translation>
    </message>
    <message>
        <source>查看控制台和 quorvelctl 发给终端的每条命令</source>
        <translation>Every command the console and quorvelctl sent to terminals</translation>
    </message>
</context>
<context>
    <name>quorvel::TModelForm</name>
    <message>
        <source>横向拆分</source>
        <translation>Split horizontally</translation>
    </message>
    <message>
        <source>将模板某一选定的播放窗口横向拆分</source>
        <translation>Split the selected play window horizontally</translation>
    </message>
    <message>
        <source>纵向拆分</source>
        <translation>Split vertically</translation>
    </message>
    <message>
        <source>将模板某一选定的播放窗口纵向拆分</source>
        <translation>Split the selected play window vertically</translation>
    </message>
    <message>
        <source>撤销拆分</source>
        <translation>Undo split</translation>
    </message>
    <message>
        <source>撤销上一次拆分的操作</source>
        <translation>Undo the last split</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>编辑修改选定模板播放窗口的属性</source>
        <translation>Edit the properties of the selected play window</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>预览选定模板窗口的播放效果</source>
        <translation>Preview the selected play window</translation>
    </message>
    <message>
        <source>整体预览</source>
        <translation>Preview all</translation>
    </message>
    <message>
        <source>预览模板的整体播放效果</source>
        <translation>Preview the whole template</translation>
    </message>
    <message>
        <source>模板</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>适合窗口</source>
        <translation>Fit to window</translation>
    </message>
    <message>
        <source>显示比例</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>将整个模板缩放到窗口内显示</source>
        <translation>Scale the whole template to fit the window</translation>
    </message>
    <message>
        <source>按%1的比例显示模板</source>
        <translation>Show the template at %1</translation>
    </message>
    <message>
        <source>模板文件&quot;%1&quot;不存在。</source>
        <translation>The template file &quot;%1&quot; does not exist.</translation>
    </message>
    <message>
        <source>模板文件有误：屏幕尺寸%1×%2超过%3像素</source>
        <translation>The template file is faulty: the screen size %1×%2 exceeds %3 pixels</translation>
    </message>
    <message>
        <source>模板&quot;%1&quot;无法保存：%2</source>
        <translation>The template &quot;%1&quot; cannot be saved: %2</translation>
    </message>
    <message>
        <source>模板1</source>
        <translation>Template1</translation>
    </message>
    <message>
        <source>请输入新的模板名称：</source>
        <translation>Enter the new template name:</translation>
    </message>
    <message>
        <source>模板&quot;%1&quot;已经存在，是否覆盖？</source>
        <translation>The template &quot;%1&quot; already exists. Overwrite it?</translation>
    </message>
    <message>
        <source>模板&quot;%1&quot;已经修改，是否保存？</source>
        <translation>The template &quot;%1&quot; has changed. Save it?</translation>
    </message>
    <message>
        <source>找不到终端程序&quot;%1&quot;，无法整体预览。</source>
        <translation>The agent &quot;%1&quot; cannot be found; the whole template cannot be previewed.</translation>
    </message>
    <message>
        <source>终端程序&quot;%1&quot;无法启动：%2</source>
        <translation>The agent &quot;%1&quot; cannot be started: %2</translation>
    </message>
    <message>
        <source>同步组...</source>
        <translation>Sync group...</translation>
    </message>
    <message>
        <source>播放这个模板的终端在同一时刻开始，逐帧同步播放（拼接屏）</source>
        <translation>The terminals that play this template start at one instant and stay in step to the frame (video walls)</translation>
    </message>
    <message>
        <source>同步组名称（同一组的终端在同一时刻开始播放并保持同步；留空表示不同步）：</source>
        <translation>Sync group name (the terminals of one group start at one instant and stay in step; empty for none):</translation>
    </message>
</context>
<context>
    <name>quorvel::TMoviemodeFrame</name>
    <message>
        <source>影片来源</source>
        <translation>Video sources</translation>
    </message>
    <message>
        <source>视频文件|*.mpeg;*.avi;*.wmv;*.asf;*.mpg;*.asx;*.mp4;*.m4v;*.mkv;*.webm;*.mov|音频文件|*.mp3;*.wma;*.wav;*.au;*.ogg;*.flac;*.m4a|所有文件|*.*</source>
        <translation>Video files|*.mpeg;*.avi;*.wmv;*.asf;*.mpg;*.asx;*.mp4;*.m4v;*.mkv;*.webm;*.mov|Audio files|*.mp3;*.wma;*.wav;*.au;*.ogg;*.flac;*.m4a|All files|*.*</translation>
    </message>
</context>
<context>
    <name>quorvel::TMyPanel</name>
    <message>
        <source>窗口%1</source>
        <translation>Window %1</translation>
    </message>
</context>
<context>
    <name>quorvel::TNotifyForm</name>
    <message>
        <source>播放通知</source>
        <translation>Play Notice</translation>
    </message>
    <message>
        <source>装入文件</source>
        <translation>Load file</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>文本文件 (*.TXT *.txt);;所有文件 (*)</source>
        <translation>Text files (*.TXT *.txt);;All files (*)</translation>
    </message>
    <message>
        <source>无法打开文件“%1”：%2</source>
        <translation>Cannot open the file &quot;%1&quot;: %2</translation>
    </message>
</context>
<context>
    <name>quorvel::TOptionForm</name>
    <message>
        <source>1080*1920 竖屏</source>
        <translation>1080*1920 portrait</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>选择屏幕分割模式</source>
        <translation>Choose the screen layout</translation>
    </message>
    <message>
        <source>上下两个窗口</source>
        <translation>Two windows, one above the other</translation>
    </message>
    <message>
        <source>左右两个窗口</source>
        <translation>Two windows side by side</translation>
    </message>
    <message>
        <source>上方一个窗口，下方左右两个窗口</source>
        <translation>One window above, two side by side below</translation>
    </message>
    <message>
        <source>上下各一个窗口，中间左右两个窗口</source>
        <translation>One window above, one below, two side by side between them</translation>
    </message>
    <message>
        <source>一个窗口</source>
        <translation>One window</translation>
    </message>
    <message>
        <source>模板名称：</source>
        <translation>Template name:</translation>
    </message>
    <message>
        <source>屏幕大小</source>
        <translation>Screen size</translation>
    </message>
    <message>
        <source>横向：</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>像素</source>
        <translation>pixels</translation>
    </message>
    <message>
        <source>纵向：</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>模板&quot;%1&quot;已经存在，请另外命名！</source>
        <translation>The template &quot;%1&quot; already exists. Please choose another name!</translation>
    </message>
    <message>
        <source>&quot;%1&quot;不是有效的屏幕尺寸，请输入1到%2之间的整数！</source>
        <translation>&quot;%1&quot; is not a valid screen size. Please enter a whole number from 1 to %2!</translation>
    </message>
</context>
<context>
    <name>quorvel::TPlayAllForm</name>
    <message>
        <source>运行&quot;%1&quot;失败！</source>
        <translation>Could not run &quot;%1&quot;!</translation>
    </message>
</context>
<context>
    <name>quorvel::TPlayLogForm</name>
    <message>
        <source>%1：跳过了 %2 行过长的记录</source>
        <translation>%1: skipped %2 records that were too long</translation>
    </message>
    <message>
        <source>播放记录</source>
        <translation>Play Records</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>来源中含有的文字</source>
        <translation>Text in the source</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>来源：</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>播放次数</source>
        <translation>Times played</translation>
    </message>
    <message>
        <source>播放秒数</source>
        <translation>Seconds played</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1：终端拒绝了请求（%2）</source>
        <translation>%1: the terminal refused the request (%2)</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>终端没有应答</source>
        <translation>the terminal did not answer</translation>
    </message>
    <message>
        <source>正在读取播放记录：还有 %1 个终端</source>
        <translation>Reading play records: %1 terminal(s) to go</translation>
    </message>
    <message>
        <source>%1 条记录</source>
        <translation>%1 record(s)</translation>
    </message>
    <message>
        <source>所选定的终端均未联机</source>
        <translation>None of the selected terminals is online</translation>
    </message>
    <message>
        <source>导出播放记录</source>
        <translation>Export play records</translation>
    </message>
    <message>
        <source>播放记录.csv</source>
        <translation>play-records.csv</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>quorvel::TPptModeFrame</name>
    <message>
        <source>Power Point文件(PPT/PPS/POT等)</source>
        <translation>PowerPoint files (PPT, PPS, POT)</translation>
    </message>
    <message>
        <source>Power Point幻灯片文件|*.ppt;*.pps;*.pot|播放列表文件|*.lst|所有文件|*.*</source>
        <translation>PowerPoint slide shows|*.ppt;*.pps;*.pot|Playlists|*.lst|All files|*.*</translation>
    </message>
</context>
<context>
    <name>quorvel::TPropForm</name>
    <message>
        <source>播放窗口属性设置</source>
        <translation>Play window properties</translation>
    </message>
    <message>
        <source>窗口尺寸：</source>
        <translation>Window size:</translation>
    </message>
    <message>
        <source>播放模式：</source>
        <translation>Play mode:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quorvel::TRoundForm</name>
    <message>
        <source>终端ID</source>
        <translation>Terminal ID</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>执行结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>重试失败的终端</source>
        <translation>Retry failed terminals</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>终端ID,IP地址,状态,已发送字节,总字节,执行结果</source>
        <translation>Terminal ID,IP address,Status,Bytes sent,Total bytes,Result</translation>
    </message>
    <message>
        <source>导出执行结果</source>
        <translation>Export results</translation>
    </message>
    <message>
        <source>执行结果.csv</source>
        <translation>results.csv</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>Address</translation>
    </message>
</context>
<context>
    <name>quorvel::TScheDefForm</name>
    <message>
        <source>日期</source>
        <translation>Dates</translation>
    </message>
    <message>
        <source>按时间开关屏幕</source>
        <translation>Switch the screen on and off by time</translation>
    </message>
    <message>
        <source>不勾选时，播放计划不开关屏幕。关屏时停止播放、屏幕变黑并进入休眠。</source>
        <translation>When unchecked, the schedule does not switch the screen. Switched off, the terminal stops playing and the screen goes black and to sleep.</translation>
    </message>
    <message>
        <source>开屏</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关屏</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>周一</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>周二</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>周三</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>周四</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>周五</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>周六</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>周日</source>
        <translation>Sun</translation>
    </message>
    <message>
        <source>不勾选：这一天屏幕全天关闭</source>
        <translation>Unchecked: the screen stays off all day</translation>
    </message>
    <message>
        <source>00:00 表示到午夜</source>
        <translation>00:00 means until midnight</translation>
    </message>
    <message>
        <source>%1的关屏时间必须晚于开屏时间。</source>
        <translation>On %1 the screen must go off later than it goes on.</translation>
    </message>
    <message>
        <source>播放计划编制</source>
        <translation>Schedule Editor</translation>
    </message>
    <message>
        <source>播放计划名称:</source>
        <translation>Schedule name:</translation>
    </message>
    <message>
        <source>播放计划内容</source>
        <translation>Schedule tasks</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>任务</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>模板</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>添加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>编辑...</source>
        <translation>Edit...</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>quorvel::TSchedulListForm</name>
    <message>
        <source>播放计划</source>
        <translation>Schedules</translation>
    </message>
    <message>
        <source>已有播放计划列表：</source>
        <translation>Existing schedules:</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>将要删除播放计划&quot;%1&quot;。请确认是否继续？</source>
        <translation>The schedule &quot;%1&quot; will be deleted. Do you want to continue?</translation>
    </message>
</context>
<context>
    <name>quorvel::TScreensForm</name>
    <message>
        <source>查看屏幕</source>
        <translation>Screens</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>自动刷新</source>
        <translation>Auto refresh</translation>
    </message>
    <message>
        <source>每 %1 秒截图一次</source>
        <translation>Take a screenshot every %1 seconds</translation>
    </message>
    <message>
        <source>双击截图显示原大小</source>
        <translation>Double-click a screenshot to show it at full size</translation>
    </message>
    <message>
        <source>终端发来的图片无法显示</source>
        <translation>The picture sent by the terminal cannot be shown</translation>
    </message>
</context>
<context>
    <name>quorvel::TSelectForm</name>
    <message>
        <source>打开模板...</source>
        <translation>Open template...</translation>
    </message>
    <message>
        <source>模板名称</source>
        <translation>Template name</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>窗口数</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quorvel::TSplashForm</name>
    <message>
        <source>数字标牌终端</source>
        <translation>Digital signage terminal</translation>
    </message>
    <message>
        <source>正在启动...</source>
        <translation>Starting...</translation>
    </message>
</context>
<context>
    <name>quorvel::TTermsForm</name>
    <message>
        <source>终端%1：%2</source>
        <translation>Terminal %1: %2</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>模板&quot;%1&quot;将被上传到以下终端控制器,点击&quot;应用&quot;按钮确认.</source>
        <translation>The template &quot;%1&quot; will be uploaded to the terminals below. Click &quot;Apply&quot; to confirm.</translation>
    </message>
    <message>
        <source>上传模板“%1”</source>
        <translation>Upload template &quot;%1&quot;</translation>
    </message>
    <message>
        <source>执行播放计划</source>
        <translation>Run schedule</translation>
    </message>
    <message>
        <source>停止播放</source>
        <translation>Stop playing</translation>
    </message>
    <message>
        <source>ID为%1的终端：%2</source>
        <translation>Terminal %1: %2</translation>
    </message>
    <message>
        <source>开机</source>
        <translation>Power on</translation>
    </message>
    <message>
        <source>重新启动</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Shut down</translation>
    </message>
    <message>
        <source>指定播放计划“%1”</source>
        <translation>Assign schedule &quot;%1&quot;</translation>
    </message>
    <message>
        <source>校正时间</source>
        <translation>Set clock</translation>
    </message>
    <message>
        <source>播放模板“%1”</source>
        <translation>Play template &quot;%1&quot;</translation>
    </message>
    <message>
        <source>紧急通知</source>
        <translation>Urgent notice</translation>
    </message>
    <message>
        <source>发送滚动字幕</source>
        <translation>Send scrolling caption</translation>
    </message>
    <message>
        <source>屏幕</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>打开屏幕</source>
        <translation>Screen on</translation>
    </message>
    <message>
        <source>命令选定的终端打开屏幕</source>
        <translation>Switch on the screens of the selected terminals</translation>
    </message>
    <message>
        <source>关闭屏幕</source>
        <translation>Screen off</translation>
    </message>
    <message>
        <source>命令选定的终端关闭屏幕，直到下一个屏幕时间</source>
        <translation>Switch off the screens of the selected terminals until the next screen time</translation>
    </message>
    <message>
        <source>屏幕已打开</source>
        <translation>Screen on</translation>
    </message>
    <message>
        <source>屏幕已打开（手动，到下一个屏幕时间为止）</source>
        <translation>Screen on (by hand, until the next screen time)</translation>
    </message>
    <message>
        <source>屏幕已按计划关闭</source>
        <translation>Screen off by schedule</translation>
    </message>
    <message>
        <source>屏幕已关闭（手动，到下一个屏幕时间为止）</source>
        <translation>Screen off (by hand, until the next screen time)</translation>
    </message>
    <message>
        <source>运行状况</source>
        <translation>Health</translation>
    </message>
    <message>
        <source>告警</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>查看终端的告警：离线、频繁重启、空间不足、跳过节目、时钟偏差</source>
        <translation>See the terminals&apos; alerts: offline, frequent restarts, low disk space, skipped programmes, clock drift</translation>
    </message>
    <message>
        <source>告警设置…</source>
        <translation>Alert settings…</translation>
    </message>
    <message>
        <source>设置告警规则和告警邮件</source>
        <translation>Set the alert rules and alert mail</translation>
    </message>
    <message>
        <source>代理服务器...</source>
        <translation>Broker...</translation>
    </message>
    <message>
        <source>设置经代理服务器连接终端（地址 mqtt:终端编号）所用的服务器和账户</source>
        <translation>Set the broker server and account used for terminals reached through it (address mqtt:terminal-ID)</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>不报告（终端程序较旧）</source>
        <translation>Not reported (older terminal software)</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>终端%1未联机，不能接受指令！</source>
        <translation>Terminal %1 is offline and cannot take commands!</translation>
    </message>
    <message>
        <source>ID为%1的终端未联机，不能接受指令！</source>
        <translation>The terminal with ID %1 is offline and cannot take commands!</translation>
    </message>
    <message>
        <source>所选定的终端均未联机，不能接受指令！</source>
        <translation>None of the selected terminals is online; they cannot take commands!</translation>
    </message>
    <message>
        <source>终端%1执行播放计划失败，请确认播放计划在该终端上是否存在！</source>
        <translation>Terminal %1 could not run its schedule; please check that the schedule exists on that terminal!</translation>
    </message>
    <message>
        <source>终端%1%2，无法开机！</source>
        <translation>Terminal %1: %2; it cannot be powered on!</translation>
    </message>
    <message>
        <source>以下终端指定播放计划失败：<byte value="xd"/>
</source>
        <translation>The schedule could not be assigned to these terminals:</translation>
    </message>
    <message>
        <source>指定播放计划成功！</source>
        <translation>Schedule assigned!</translation>
    </message>
    <message>
        <source>以下终端未响应：<byte value="xd"/>
</source>
        <translation>These terminals did not answer:</translation>
    </message>
    <message>
        <source>校正时间成功！</source>
        <translation>Clocks set!</translation>
    </message>
    <message>
        <source>终端%1播放模板%2失败，请确认该模板在该终端上是否存在！</source>
        <translation>Terminal %1 could not play template %2; please check that the template exists on that terminal!</translation>
    </message>
    <message>
        <source>无法写入“%1”：%2</source>
        <translation>Cannot write &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>终端%1播放通知失败，请确认通知模板在该终端上是否存在！</source>
        <translation>Terminal %1 could not play the notice; please check that the notice template exists on that terminal!</translation>
    </message>
    <message>
        <source>发送滚动字幕到终端%1失败！</source>
        <translation>Could not send the scrolling text to terminal %1!</translation>
    </message>
    <message>
        <source>添加终端</source>
        <translation>Add terminal</translation>
    </message>
    <message>
        <source>加入一个受控的终端并输入终端信息</source>
        <translation>Add a managed terminal and enter its details</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>按一定的条件选定下面要操控的终端</source>
        <translation>Select the terminals to control by a condition</translation>
    </message>
    <message>
        <source>终端文件管理</source>
        <translation>Terminal file manager</translation>
    </message>
    <message>
        <source>直接编辑删除选定终端的文件存储</source>
        <translation>Browse and delete the files stored on the selected terminal</translation>
    </message>
    <message>
        <source>上传模板</source>
        <translation>Upload template</translation>
    </message>
    <message>
        <source>上传播放模板到选定的终端控制器</source>
        <translation>Upload a template to the selected terminals</translation>
    </message>
    <message>
        <source>命令终端控制器开始执行播放计划</source>
        <translation>Tell the terminals to start running their schedule</translation>
    </message>
    <message>
        <source>命令终端控制器停止播放和执行播放计划</source>
        <translation>Tell the terminals to stop playing and running their schedule</translation>
    </message>
    <message>
        <source>移除终端</source>
        <translation>Remove terminal</translation>
    </message>
    <message>
        <source>将选定的终端从受控列表里删除</source>
        <translation>Remove the selected terminals from the managed list</translation>
    </message>
    <message>
        <source>开机...</source>
        <translation>Power on...</translation>
    </message>
    <message>
        <source>控制选定的终端开机启动</source>
        <translation>Power on the selected terminals</translation>
    </message>
    <message>
        <source>关机...</source>
        <translation>Shut down...</translation>
    </message>
    <message>
        <source>控制选定的终端关机</source>
        <translation>Shut down the selected terminals</translation>
    </message>
    <message>
        <source>指定播放计划</source>
        <translation>Assign schedule</translation>
    </message>
    <message>
        <source>为选定的终端指定播放计划</source>
        <translation>Assign a schedule to the selected terminals</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>编辑修改选定终端的属性</source>
        <translation>Edit the properties of the selected terminal</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>手动刷新终端状态显示</source>
        <translation>Refresh the terminals&apos; status now</translation>
    </message>
    <message>
        <source>校正时钟</source>
        <translation>Set clocks</translation>
    </message>
    <message>
        <source>按模板播放</source>
        <translation>Play template</translation>
    </message>
    <message>
        <source>命令终端控制器按指定的模板播放</source>
        <translation>Tell the terminals to play a chosen template</translation>
    </message>
    <message>
        <source>播放通知</source>
        <translation>Play notice</translation>
    </message>
    <message>
        <source>播放紧急通知</source>
        <translation>Play an urgent notice</translation>
    </message>
    <message>
        <source>滚动字幕</source>
        <translation>Scrolling text</translation>
    </message>
    <message>
        <source>终端ID</source>
        <translation>Terminal ID</translation>
    </message>
    <message>
        <source>物理地址</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>组号</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>安装位置</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>终端列表</source>
        <translation>Terminals</translation>
    </message>
    <message>
        <source>播放记录</source>
        <translation>Play records</translation>
    </message>
    <message>
        <source>查看选定终端播放过的内容和时间</source>
        <translation>See what the selected terminals played and when</translation>
    </message>
    <message>
        <source>终端</source>
        <translation>Terminal</translation>
    </message>
    <message>
        <source>控制</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>查看屏幕</source>
        <translation>Screens</translation>
    </message>
    <message>
        <source>显示选定终端的屏幕截图</source>
        <translation>Show screenshots of the selected terminals</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>终端列表无法保存到 %1：%2</source>
        <translation>The terminal list could not be saved to %1: %2</translation>
    </message>
    <message>
        <source>请输入组号：</source>
        <translation>Enter the group number:</translation>
    </message>
    <message>
        <source>“%1”不是有效的整数。</source>
        <translation>&quot;%1&quot; is not a valid whole number.</translation>
    </message>
    <message>
        <source>是否确定移除ID为%1的终端？</source>
        <translation>Remove the terminal with ID %1?</translation>
    </message>
    <message>
        <source>终端属性</source>
        <translation>Terminal Properties</translation>
    </message>
    <message>
        <source>选择要上传的模板</source>
        <translation>Choose the template to upload</translation>
    </message>
    <message>
        <source>选择要播放的模板</source>
        <translation>Choose the template to play</translation>
    </message>
    <message>
        <source>终端上没有这个名称的模板（%1）</source>
        <translation>No template of that name on the terminal (%1)</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>指标服务未启动（[Metrics] Listen=%1）：%2</source>
        <translation>/metrics is not served ([Metrics] Listen=%1): %2</translation>
    </message>
    <message>
        <source>升级终端程序…</source>
        <translation>Upgrade terminal program…</translation>
    </message>
    <message>
        <source>分阶段把选定终端的终端程序升级到软件仓库中的某个版本，出现问题即停止</source>
        <translation>Upgrade the selected terminals&apos; program to a version of the repository in stages, stopping at the first trouble</translation>
    </message>
    <message>
        <source>内容库...</source>
        <translation>Content store...</translation>
    </message>
    <message>
        <source>设置上传模板时终端下载媒体文件所用的内容库</source>
        <translation>Set the content store terminals download the media files of uploaded templates from</translation>
    </message>
    <message>
        <source>同步播放模板“%1”（同步组“%2”）</source>
        <translation>Play template “%1” in step (sync group “%2”)</translation>
    </message>
    <message>
        <source>终端版本较旧，不能同步播放：已立即播放（PLY）</source>
        <translation>The terminal&apos;s agent is older and cannot play in step: played at once (PLY)</translation>
    </message>
</context>
<context>
    <name>quorvel::TTextmodeFrame</name>
    <message>
        <source>单行横滚</source>
        <translation>Single line, scrolling left</translation>
    </message>
    <message>
        <source>多行竖滚</source>
        <translation>Multiple lines, scrolling up</translation>
    </message>
    <message>
        <source>单行静止</source>
        <translation>Single line, still</translation>
    </message>
    <message>
        <source>多行静止</source>
        <translation>Multiple lines, still</translation>
    </message>
    <message>
        <source>文本来源</source>
        <translation>Text sources</translation>
    </message>
    <message>
        <source>添加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>编辑...</source>
        <translation>Edit...</translation>
    </message>
    <message>
        <source>去除[&amp;R]</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>循环播放</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>效果：</source>
        <translation>Effect:</translation>
    </message>
    <message>
        <source>字体：</source>
        <translation>Font:</translation>
    </message>
    <message>
        <source>上下边距：</source>
        <translation>Top/bottom margin:</translation>
    </message>
    <message>
        <source>左右边距：</source>
        <translation>Left/right margin:</translation>
    </message>
    <message>
        <source>背景色：</source>
        <translation>Background:</translation>
    </message>
    <message>
        <source>速度：</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>文本文件|*.txt|所有文件|*.*</source>
        <translation>Text files|*.txt|All files|*.*</translation>
    </message>
</context>
<context>
    <name>quorvel::TTimeModeFrame</name>
    <message>
        <source>图片文件 (%1)</source>
        <translation>Picture files (%1)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>YYYY年MM月DD日 hh:mm:ss</source>
        <translation>YYYY-MM-DD hh:mm:ss</translation>
    </message>
    <message>
        <source>MM月DD日 hh:mm:ss</source>
        <translation>MM-DD hh:mm:ss</translation>
    </message>
    <message>
        <source>现在离节目播出还有%h小时[22:00:00]</source>
        <translation>Hours until the show: %h[22:00:00]</translation>
    </message>
    <message>
        <source>现在离2008北京奥运会还有%D天[2008/08/08]</source>
        <translation>Days until the 2008 Beijing Olympics: %D[2008/08/08]</translation>
    </message>
    <message>
        <source>现在离人类登上火星还有%M月[2018/08/08]</source>
        <translation>Months until people land on Mars: %M[2018/08/08]</translation>
    </message>
    <message>
        <source>指针式时钟</source>
        <translation>Analog clock</translation>
    </message>
    <message>
        <source>数字式时钟</source>
        <translation>Digital clock</translation>
    </message>
    <message>
        <source>倒计时牌</source>
        <translation>Countdown</translation>
    </message>
    <message>
        <source>添加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>来源：</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>数字式时钟/倒计时牌</source>
        <translation>Digital clock/countdown</translation>
    </message>
    <message>
        <source>背景图片</source>
        <translation>Background picture</translation>
    </message>
    <message>
        <source>格式：</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>字体：</source>
        <translation>Font:</translation>
    </message>
    <message>
        <source>背景色：</source>
        <translation>Background:</translation>
    </message>
    <message>
        <source>效果：</source>
        <translation>Effect:</translation>
    </message>
    <message>
        <source>Flash动画文件|*.swf</source>
        <translation>Flash animations|*.swf</translation>
    </message>
</context>
<context>
    <name>quorvel::TUpgradeForm</name>
    <message>
        <source>设置中没有软件仓库（[Upgrade] Repository=）：请输入版本</source>
        <translation>No repository in the settings ([Upgrade] Repository=): type the version</translation>
    </message>
    <message>
        <source>正在读取软件仓库的版本列表…</source>
        <translation>Reading the repository&apos;s versions…</translation>
    </message>
    <message>
        <source>升级终端程序</source>
        <translation>Upgrade terminal program</translation>
    </message>
    <message>
        <source>升级计划</source>
        <translation>Upgrade plan</translation>
    </message>
    <message>
        <source>各阶段累计升级的终端百分比，例如 5,100：先 5%（至少一台），再其余全部</source>
        <translation>The share of terminals upgraded by the end of each stage, in percent, e.g. 5,100: first 5 % (at least one), then all the rest</translation>
    </message>
    <message>
        <source>仅在屏幕按计划关闭时</source>
        <translation>Only while the screen is off by the schedule</translation>
    </message>
    <message>
        <source>现在</source>
        <translation>Now</translation>
    </message>
    <message>
        <source> 分钟</source>
        <translation> min</translation>
    </message>
    <message>
        <source>版本：</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>阶段：</source>
        <translation>Stages:</translation>
    </message>
    <message>
        <source>时段：</source>
        <translation>When:</translation>
    </message>
    <message>
        <source>稳定观察：</source>
        <translation>Settle time:</translation>
    </message>
    <message>
        <source>终端ID</source>
        <translation>Terminal ID</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>阶段</source>
        <translation>Stage</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>升级前版本</source>
        <translation>Version before</translation>
    </message>
    <message>
        <source>升级后版本</source>
        <translation>Version after</translation>
    </message>
    <message>
        <source>执行结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>回滚</source>
        <translation>Roll back</translation>
    </message>
    <message>
        <source>结束轮次</source>
        <translation>End round</translation>
    </message>
    <message>
        <source>不再继续也不回滚：这些终端可以进入新的升级轮次</source>
        <translation>Neither go on nor roll back: these terminals may join a new upgrade round</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关闭窗口；升级轮次在控制台中继续进行</source>
        <translation>Close the window; the upgrade round goes on in the console</translation>
    </message>
    <message>
        <source>无法读取版本列表：%1。请输入版本。</source>
        <translation>The version list cannot be read: %1. Type the version.</translation>
    </message>
    <message>
        <source>软件仓库中有 %1 个版本</source>
        <translation>%1 version(s) in the repository</translation>
    </message>
    <message>
        <source>阶段应为递增的百分比，最后为 100，例如 5,100</source>
        <translation>The stages are rising percentages ending at 100, e.g. 5,100</translation>
    </message>
    <message>
        <source>“%1”不是软件包的版本号</source>
        <translation>&quot;%1&quot; is not a package version</translation>
    </message>
    <message>
        <source>%1 台终端</source>
        <translation>%1 terminal(s)</translation>
    </message>
    <message>
        <source>（由另一个程序执行）</source>
        <translation> (run by another program)</translation>
    </message>
    <message>
        <source>。可以“继续”或“回滚”。</source>
        <translation>. It can be resumed or rolled back.</translation>
    </message>
</context>
<context>
    <name>quorvel::TcfmApplyForm</name>
    <message>
        <source>上传模板确认</source>
        <translation>Confirm Template Upload</translation>
    </message>
    <message>
        <source>终端ID</source>
        <translation>Terminal ID</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>执行结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>覆盖已存在的媒体文件</source>
        <translation>Overwrite media files already there</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>quorvel::TcmfPowerForm</name>
    <message>
        <source>“%1”不是有效的日期和时间。</source>
        <translation>&quot;%1&quot; is not a valid date and time.</translation>
    </message>
    <message>
        <source>开关机确认</source>
        <translation>Confirm Power</translation>
    </message>
    <message>
        <source>开机选项</source>
        <translation>Power on</translation>
    </message>
    <message>
        <source>立即开机</source>
        <translation>Power on now</translation>
    </message>
    <message>
        <source>定时开机</source>
        <translation>Power on at</translation>
    </message>
    <message>
        <source>关机选项</source>
        <translation>Shut down</translation>
    </message>
    <message>
        <source>立即关机</source>
        <translation>Shut down now</translation>
    </message>
    <message>
        <source>定时关机</source>
        <translation>Shut down at</translation>
    </message>
    <message>
        <source>重启动</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quorvel::TctlPanelForm</name>
    <message>
        <source>结束预览</source>
        <translation>End preview</translation>
    </message>
    <message>
        <source>预览控制</source>
        <translation>Preview control</translation>
    </message>
</context>
<context>
    <name>quorvel::TemplateCommands</name>
    <message>
        <source>是否确定要删除选定的模板？</source>
        <translation>Do you really want to delete the chosen template?</translation>
    </message>
    <message>
        <source>模板无法删除：%1</source>
        <translation>The template cannot be deleted: %1</translation>
    </message>
</context>
<context>
    <name>quorvel::TemplateNames</name>
    <message>
        <source>未命名</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>模板名称不能为空！</source>
        <translation>The template name cannot be empty!</translation>
    </message>
    <message>
        <source>模板名称不能以&quot;.&quot;开头！</source>
        <translation>The template name cannot begin with &quot;.&quot;!</translation>
    </message>
    <message>
        <source>模板名称不能含有&quot;/&quot;或&quot;\&quot;！</source>
        <translation>The template name cannot contain &quot;/&quot; or &quot;\&quot;!</translation>
    </message>
    <message>
        <source>模板名称不能含有控制字符！</source>
        <translation>The template name cannot contain control characters!</translation>
    </message>
</context>
<context>
    <name>quorvel::TerminalStream</name>
    <message>
        <source>未设置代理服务器，无法连接终端 %1</source>
        <translation>No broker is set up; the terminal %1 cannot be reached</translation>
    </message>
    <message>
        <source>本机资源不足，无法连接终端 %1：%2</source>
        <translation>This computer lacks the resources to connect to terminal %1: %2</translation>
    </message>
    <message>
        <source>终端地址无效：%1</source>
        <translation>Not a terminal address: %1</translation>
    </message>
</context>
<context>
    <name>quorvel::TfileBrowsForm</name>
    <message>
        <source>终端文件存储管理</source>
        <translation>Terminal File Manager</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>修改日期</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>全部存储空间大小：</source>
        <translation>Total storage:</translation>
    </message>
    <message>
        <source>已使用存储空间大小：</source>
        <translation>Used storage:</translation>
    </message>
    <message>
        <source>剩余存储空间大小：</source>
        <translation>Free storage:</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>全部清除</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>正在上传文件...</source>
        <translation>Uploading file...</translation>
    </message>
    <message>
        <source>终端ID：%1    IP：%2    状态：%3</source>
        <translation>Terminal ID: %1    IP: %2    Status: %3</translation>
    </message>
    <message>
        <source>全部清除将删除播放列表，终端将退回初始状态，是否继续？</source>
        <translation>Clear all deletes the play list and returns the terminal to its initial state. Continue?</translation>
    </message>
</context>
<context>
    <name>quorvel::TsgAgentForm</name>
    <message>
        <source>stop, show agent</source>
        <translation>Stop, show agent</translation>
    </message>
    <message>
        <source>任何能连接端口 %1 的电脑都能控制本终端：请在 tarrow.ini 的 [Server] Allow 中填写控制台的地址</source>
        <translation>Any computer that can reach port %1 can control this terminal: please enter the console&apos;s address under [Server] Allow in tarrow.ini</translation>
    </message>
    <message>
        <source>start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>run...</source>
        <translation>Run...</translation>
    </message>
    <message>
        <source>reset_ip</source>
        <translation>Reset IP</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>无法在端口 %1 上接受控制台的连接：%2</source>
        <translation>Cannot accept the console&apos;s connections on port %1: %2</translation>
    </message>
    <message>
        <source>无法运行 %1：%2</source>
        <translation>Cannot run %1: %2</translation>
    </message>
    <message>
        <source>数字标牌终端</source>
        <translation>Digital signage terminal</translation>
    </message>
    <message>
        <source>等待播放任务</source>
        <translation>Waiting for something to play</translation>
    </message>
</context>
<context>
    <name>quorvel::TunnelLink</name>
    <message>
        <source>链路上收到残缺的消息</source>
        <translation>An incomplete message arrived on the link</translation>
    </message>
    <message>
        <source>链路上收到无效的确认</source>
        <translation>An invalid acknowledgement arrived on the link</translation>
    </message>
    <message>
        <source>链路上丢失了消息</source>
        <translation>A message was lost on the link</translation>
    </message>
    <message>
        <source>链路的对端不守流量限制</source>
        <translation>The other end of the link does not keep to the flow limit</translation>
    </message>
</context>
<context>
    <name>quorvel::UpgradeRound</name>
    <message>
        <source>没有选择终端</source>
        <translation>No terminal chosen</translation>
    </message>
    <message>
        <source>无法建立文件夹 %1</source>
        <translation>Cannot make the folder %1</translation>
    </message>
    <message>
        <source>升级轮次的文件夹正被另一个程序使用：%1</source>
        <translation>Another program is using the folder of the upgrade rounds: %1</translation>
    </message>
    <message>
        <source>这些终端已在另一个升级轮次中：%1</source>
        <translation>These terminals are in another upgrade round: %1</translation>
    </message>
    <message>
        <source>无法锁定升级轮次的文件 %1</source>
        <translation>Cannot lock the upgrade round&apos;s file %1</translation>
    </message>
    <message>
        <source>无法读取升级轮次 %1：%2</source>
        <translation>Cannot read the upgrade round %1: %2</translation>
    </message>
    <message>
        <source>状态无法识别</source>
        <translation>its state is not understood</translation>
    </message>
    <message>
        <source>终端记录不完整</source>
        <translation>a terminal&apos;s record is incomplete</translation>
    </message>
    <message>
        <source>无法保存升级轮次 %1：%2</source>
        <translation>Cannot save the upgrade round %1: %2</translation>
    </message>
    <message>
        <source>第 %1/%2 阶段：%3 台终端</source>
        <translation>Stage %1/%2: %3 terminal(s)</translation>
    </message>
    <message>
        <source>第 %1 阶段完成</source>
        <translation>Stage %1 done</translation>
    </message>
    <message>
        <source>已由操作员停止</source>
        <translation>Stopped by the operator</translation>
    </message>
    <message>
        <source>终端未联机</source>
        <translation>The terminal is not online</translation>
    </message>
    <message>
        <source>已是该版本</source>
        <translation>Already at this version</translation>
    </message>
    <message>
        <source>终端上已有升级在进行（%1）</source>
        <translation>An upgrade is already running on the terminal (%1)</translation>
    </message>
    <message>
        <source>终端不支持按计划关屏，无法等到安静时段（可选“现在”）</source>
        <translation>The terminal cannot tell its screen&apos;s schedule, so its quiet time cannot be waited for (choose &quot;Now&quot;)</translation>
    </message>
    <message>
        <source>等待屏幕按计划关闭</source>
        <translation>Waiting for the screen to go off by the schedule</translation>
    </message>
    <message>
        <source>升级中</source>
        <translation>Upgrading</translation>
    </message>
    <message>
        <source>升级后 %1 秒内终端没有回应</source>
        <translation>The terminal did not answer within %1 s of the upgrade</translation>
    </message>
    <message>
        <source>等待终端回应</source>
        <translation>Waiting for the terminal to answer</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>The upgrade failed</translation>
    </message>
    <message>
        <source>升级失败：%1</source>
        <translation>The upgrade failed: %1</translation>
    </message>
    <message>
        <source>稳定观察中</source>
        <translation>Settling</translation>
    </message>
    <message>
        <source>升级已结束，但终端仍运行旧版本 %1</source>
        <translation>The upgrade has ended, but the terminal still runs the old version %1</translation>
    </message>
    <message>
        <source>升级没有在 %1 秒内完成</source>
        <translation>The upgrade did not finish within %1 s</translation>
    </message>
    <message>
        <source>稳定观察中终端没有回应</source>
        <translation>The terminal stopped answering while settling</translation>
    </message>
    <message>
        <source>终端又运行版本 %1</source>
        <translation>The terminal runs version %1 again</translation>
    </message>
    <message>
        <source>稳定观察中终端程序重新启动</source>
        <translation>The terminal program restarted while settling</translation>
    </message>
    <message>
        <source>播放程序在反复重启（一小时内 %1 次）</source>
        <translation>The players keep restarting (%1 times in the last hour)</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Succeeded</translation>
    </message>
    <message>
        <source>稳定观察中出现新故障（%1），故障记录无法读取</source>
        <translation>A new fault while settling (%1); the fault journal cannot be read</translation>
    </message>
    <message>
        <source>稳定观察中出现新故障：%1 %2 %3</source>
        <translation>A new fault while settling: %1 %2 %3</translation>
    </message>
    <message>
        <source>升级轮次仍在进行</source>
        <translation>The upgrade round is still running</translation>
    </message>
    <message>
        <source>没有需要回滚的终端</source>
        <translation>No terminal to roll back</translation>
    </message>
    <message>
        <source>无法关闭原升级轮次 %1</source>
        <translation>Cannot close the upgrade round %1</translation>
    </message>
    <message>
        <source>进行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>已关闭</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>等待安静时段</source>
        <translation>Waiting for the quiet time</translation>
    </message>
    <message>
        <source>稳定观察</source>
        <translation>Settling</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>升级轮次已完成：%1 台终端运行版本 %2</source>
        <translation>Upgrade round finished: %1 terminal(s) run version %2</translation>
    </message>
    <message>
        <source>升级轮次在第 %1/%2 阶段停止：%3</source>
        <translation>Upgrade round stopped at stage %1/%2: %3</translation>
    </message>
    <message>
        <source>升级轮次在第 %1/%2 阶段停止：终端 %3：%4</source>
        <translation>Upgrade round stopped at stage %1/%2: terminal %3: %4</translation>
    </message>
    <message>
        <source>升级轮次在第 %1/%2 阶段中断（终端 %3）</source>
        <translation>Upgrade round interrupted at stage %1/%2 (terminal %3)</translation>
    </message>
    <message>
        <source>升级轮次进行中：第 %1/%2 阶段</source>
        <translation>Upgrade round running: stage %1/%2</translation>
    </message>
    <message>
        <source>升级轮次已关闭</source>
        <translation>Upgrade round closed</translation>
    </message>
</context>
<context>
    <name>quorvel::WallTile</name>
    <message>
        <source>拼接屏的列数和行数应在1到%1之间，现为%2×%3</source>
        <translation>A video wall has 1 to %1 columns and rows, not %2 × %3</translation>
    </message>
    <message>
        <source>本屏位于第%1列第%2行，不在%3列×%4行的拼接屏内</source>
        <translation>Column %1, row %2 is not on a wall of %3 columns × %4 rows</translation>
    </message>
    <message>
        <source>拼缝不能为负数：%1</source>
        <translation>The bezel cannot be negative: %1</translation>
    </message>
    <message>
        <source>拼缝%1像素比本屏的窗口（%2×%3）还大</source>
        <translation>A bezel of %1 pixels is larger than the window (%2 × %3)</translation>
    </message>
</context>
<context>
    <name>quorvel::WindowRec</name>
    <message>
        <source>矩形“%1”无法识别：应有四个以逗号分隔的整数</source>
        <translation>The rectangle &quot;%1&quot; cannot be read: it should be four integers separated by commas</translation>
    </message>
    <message>
        <source>矩形“%1”中的“%2”不是有效的整数</source>
        <translation>&quot;%2&quot; in the rectangle &quot;%1&quot; is not a valid integer</translation>
    </message>
    <message>
        <source>窗口%1的播放模式%2无效</source>
        <translation>The play mode %2 of window %1 is not valid</translation>
    </message>
    <message>
        <source>窗口%1的“%2”值“%3”不是有效的整数</source>
        <translation>The value “%3” of “%2” of window %1 is not a valid integer</translation>
    </message>
    <message>
        <source>窗口%1的拼接屏设置无效：%2</source>
        <translation>The video wall settings of window %1 are not valid: %2</translation>
    </message>
</context>
<context>
    <name>quorvel::playback::ClockPlayer</name>
    <message>
        <source>无法读取背景图片“%1”：%2</source>
        <translation>Cannot read the background picture &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>找不到文件</source>
        <translation>file not found</translation>
    </message>
</context>
</TS>
