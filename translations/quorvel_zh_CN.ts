<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>quorvelctl</name>
    <message>
        <source>The language of the messages: %1 (default: from LC_ALL, LC_MESSAGES or LANG; zh_* gives Chinese, any other English).</source>
        <translation>消息的语言：%1（默认由 LC_ALL、LC_MESSAGES 或 LANG 决定：zh_* 为中文，其他为英文）。</translation>
    </message>
    <message>
        <source>not playing</source>
        <translation>未播放</translation>
    </message>
    <message>
        <source>playing</source>
        <translation>正在播放</translation>
    </message>
    <message>
        <source>schedule running</source>
        <translation>计划正在运行</translation>
    </message>
    <message>
        <source>shutting down</source>
        <translation>正在关机</translation>
    </message>
    <message>
        <source>restarting</source>
        <translation>正在重新启动</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>no schedule on the terminal</source>
        <translation>终端上没有计划</translation>
    </message>
    <message>
        <source>notice playing</source>
        <translation>正在播放通知</translation>
    </message>
    <message>
        <source>playing %1</source>
        <translation>正在播放 %1</translation>
    </message>
    <message>
        <source>no notice template on the terminal</source>
        <translation>终端上没有通知模板</translation>
    </message>
    <message>
        <source>no template %1 on the terminal</source>
        <translation>终端上没有模板 %1</translation>
    </message>
    <message>
        <source>clock set</source>
        <translation>时钟已设置</translation>
    </message>
    <message>
        <source>deleted what matched %1</source>
        <translation>已删除与 %1 匹配的文件</translation>
    </message>
    <message>
        <source>sent %1</source>
        <translation>已发送 %1</translation>
    </message>
    <message>
        <source>not enough free space on the terminal</source>
        <translation>终端上可用空间不足</translation>
    </message>
    <message>
        <source>%1 bytes, %2 free</source>
        <translation>%1 字节，可用 %2</translation>
    </message>
    <message>
        <source>schedule assigned and started</source>
        <translation>计划已指派并启动</translation>
    </message>
    <message>
        <source>the disk cannot be queried</source>
        <translation>无法查询磁盘</translation>
    </message>
    <message>
        <source>schedule refused: it names a template the terminal does not have</source>
        <translation>计划被拒绝：其中的模板终端上没有</translation>
    </message>
    <message>
        <source>the terminal did not understand the times</source>
        <translation>终端无法识别这些时间</translation>
    </message>
    <message>
        <source>unexpected reply</source>
        <translation>意外的应答</translation>
    </message>
    <message>
        <source>%1 did not answer</source>
        <translation>%1 没有应答</translation>
    </message>
    <message>
        <source>%1 did not answer: %2</source>
        <translation>%1 没有应答：%2</translation>
    </message>
    <message>
        <source>not a time &quot;YYYY-MM-DD hh:mm:ss&quot;: %1</source>
        <translation>不是“YYYY-MM-DD hh:mm:ss”格式的时间：%1</translation>
    </message>
    <message>
        <source>%1 keeps no play record: it took the request and gave no reply (an agent that does not know &quot;LOG&quot;)</source>
        <translation>%1 不保存播放记录：它收下请求后没有回答（终端程序不认识“LOG”）</translation>
    </message>
    <message>
        <source>%1 answered too much: more than %2 records or %3 MiB in one reply (ask for fewer days with --since, or raise --max-records)</source>
        <translation>%1 回答的内容太多：一次回答超过 %2 条记录或 %3 MiB（用 --since 减少天数，或调高 --max-records）</translation>
    </message>
    <message>
        <source>%1 did not send its play record within %2 s in all (see --total-timeout)</source>
        <translation>%1 没有在共 %2 秒内发完播放记录（见 --total-timeout）</translation>
    </message>
    <message>
        <source>%1: passed over %2 record line(s) longer than %3 bytes</source>
        <translation>%1：跳过了 %2 行长于 %3 字节的记录</translation>
    </message>
    <message>
        <source>%1 does not report its health: its agent does not know the request &quot;HLT&quot;</source>
        <translation>%1 不报告运行状况：它的终端程序不认识“HLT”请求</translation>
    </message>
    <message>
        <source>%1 keeps no fault journal: its agent does not know the request &quot;FLT&quot;</source>
        <translation>%1 不保存故障记录：它的终端程序不认识“FLT”请求</translation>
    </message>
    <message>
        <source>%1 did not understand the time [%2]</source>
        <translation>%1 无法识别该时间 [%2]</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>%1 is not UTF-8 text</source>
        <translation>%1 不是 UTF-8 文本</translation>
    </message>
    <message>
        <source>cannot write a temporary file: %1</source>
        <translation>无法写入临时文件：%1</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>被拒绝</translation>
    </message>
    <message>
        <source>did not answer</source>
        <translation>没有应答</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>失败：%1</translation>
    </message>
    <message>
        <source>no address given</source>
        <translation>没有给出地址</translation>
    </message>
    <message>
        <source>screen on</source>
        <translation>屏幕已打开</translation>
    </message>
    <message>
        <source>screen on (by hand)</source>
        <translation>屏幕已打开（手动）</translation>
    </message>
    <message>
        <source>screen off (by the schedule)</source>
        <translation>屏幕已关闭（按计划）</translation>
    </message>
    <message>
        <source>screen off (by hand)</source>
        <translation>屏幕已关闭（手动）</translation>
    </message>
    <message>
        <source>screen takes on, off or status, not %1</source>
        <translation>screen 只接受 on、off 或 status，不接受 %1</translation>
    </message>
    <message>
        <source>%1 cannot switch its screen: its agent predates screen power</source>
        <translation>%1 无法开关屏幕：它的终端程序早于屏幕开关功能</translation>
    </message>
    <message>
        <source>cannot write the picture: %1</source>
        <translation>无法写出图片：%1</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>The agent&apos;s TCP port (default 5004).</source>
        <translation>终端程序的 TCP 端口（默认 5004）。</translation>
    </message>
    <message>
        <source>Seconds to wait for each reply once connected (default 10).</source>
        <translation>连接后等待每个回答的秒数（默认 10）。</translation>
    </message>
    <message>
        <source>log, shot: seconds the whole reply may take (default %1; a picture at most %2).</source>
        <translation>log、shot：整个回答最多可用的秒数（默认 %1；图片最多 %2）。</translation>
    </message>
    <message>
        <source>log: give up when the reply brings more records than this (default %1).</source>
        <translation>log：回答中的记录多于此数时放弃（默认 %1）。</translation>
    </message>
    <message>
        <source>UDP port of wake-on-LAN (default 9).</source>
        <translation>网络唤醒的 UDP 端口（默认 9）。</translation>
    </message>
    <message>
        <source>upload: send every media file, also those the terminal holds.</source>
        <translation>upload：发送所有媒体文件，包括终端已有的。</translation>
    </message>
    <message>
        <source>shot: a picture N pixels wide (the screen&apos;s own width when larger).</source>
        <translation>shot：宽 N 像素的图片（大于屏幕宽度时取屏幕宽度）。</translation>
    </message>
    <message>
        <source>The terminals&apos; addresses from FILE, one a line, in place of ADDRESS.</source>
        <translation>从 FILE 读取终端地址，每行一个，代替 ADDRESS。</translation>
    </message>
    <message>
        <source>Several terminals: at most N at once (default 16; for upload 4).</source>
        <translation>多台终端：同时最多 N 台（默认 16；upload 为 4）。</translation>
    </message>
    <message>
        <source>For mqtt:&lt;id&gt; addresses: the broker (mqtts://host:8883, or several separated by commas, tried in order; default: [Broker] Url of the quorvel.ini beside quorvelctl).</source>
        <translation>用于 mqtt:&lt;编号&gt; 地址：代理服务器（mqtts://host:8883，或以逗号分隔的多个地址，依次尝试；默认：quorvelctl 旁 quorvel.ini 中的 [Broker] Url）。</translation>
    </message>
    <message>
        <source>The broker account.</source>
        <translation>代理服务器的账户。</translation>
    </message>
    <message>
        <source>The file holding the account&apos;s password (mode 600).</source>
        <translation>保存账户密码的文件（权限 600）。</translation>
    </message>
    <message>
        <source>The certificate authority that signed the broker&apos;s.</source>
        <translation>签发代理服务器证书的 CA 证书。</translation>
    </message>
    <message>
        <source>One of the commands above.</source>
        <translation>上面列出的命令之一。</translation>
    </message>
    <message>
        <source>not a port: %1</source>
        <translation>不是端口号：%1</translation>
    </message>
    <message>
        <source>not a time-out in seconds: %1</source>
        <translation>不是以秒计的超时：%1</translation>
    </message>
    <message>
        <source>not a number of records: %1</source>
        <translation>不是记录条数：%1</translation>
    </message>
    <message>
        <source>an address and a command are needed (see --help)</source>
        <translation>需要一个地址和一条命令（见 --help）</translation>
    </message>
    <message>
        <source>%1 takes %2 argument(s) (see --help)</source>
        <translation>%1 需要 %2 个参数（见 --help）</translation>
    </message>
    <message>
        <source>not a number of terminals: %1</source>
        <translation>不是终端台数：%1</translation>
    </message>
    <message>
        <source>not a physical address: %1</source>
        <translation>不是物理地址：%1</translation>
    </message>
    <message>
        <source>%1 takes one address only</source>
        <translation>%1 只接受一个地址</translation>
    </message>
    <message>
        <source>not a width in pixels: %1</source>
        <translation>不是以像素计的宽度：%1</translation>
    </message>
    <message>
        <source>unknown command: %1 (see --help)</source>
        <translation>未知命令：%1（见 --help）</translation>
    </message>
    <message>
        <source>at most %1 terminals at once: the limits of this process allow no more (open files %2)</source>
        <translation>每次最多 %1 个终端：本进程的限制不允许更多（打开文件数 %2）</translation>
    </message>
    <message>
        <source>not a terminal address: %1 (a host name or an IPv4 address, an IPv6 address in brackets when a port follows, each with or without &quot;:PORT&quot;; or mqtt:&lt;id&gt;)</source>
        <translation>不是终端地址：%1（应为主机名或 IPv4 地址、后面跟端口时加方括号的 IPv6 地址，都可带或不带“:端口”；或 mqtt:&lt;编号&gt;）</translation>
    </message>
    <message>
        <source>The terminal&apos;s address (see above), or mqtt:&lt;id&gt; through the broker.</source>
        <translation>终端的地址（见上文），或经代理服务器的 mqtt:&lt;编号&gt;。</translation>
    </message>
    <message>
        <source>%1: %2: the picture is dark</source>
        <translation>%1：%2：图片是暗的</translation>
    </message>
    <message>
        <source>notice, journal: the console folder whose models/ holds the notice template and whose Journal/ the commands are written to (default: the folder of quorvelctl).</source>
        <translation>notice、journal：其 models/ 中存有通知模板、其 Journal/ 记录所发命令的控制台文件夹（默认：quorvelctl 所在文件夹）。</translation>
    </message>
    <message>
        <source>log, faults, journal: the records that began at or after this local time (default: today 00:00:00 for log and journal, 24 hours ago for faults).</source>
        <translation>log、faults、journal：在此本地时间或之后开始的记录（默认：log 和 journal 为今天 00:00:00，faults 为 24 小时前）。</translation>
    </message>
    <message>
        <source>journal takes no address and no argument (see --help)</source>
        <translation>journal 不接受地址和参数（见 --help）</translation>
    </message>
    <message>
        <source>older terminal program: judged by file name</source>
        <translation>终端程序较旧：按文件名判断</translation>
    </message>
    <message>
        <source>resumed at %1 MiB</source>
        <translation>续传 %1 MiB</translation>
    </message>
    <message>
        <source>Sends one command to a Quorvel terminal and prints its answer.

Commands:
  hello              ask for the status: STB (stopped) or WKG (playing)
  begin              run the stored schedule
  stop               stop the schedule and the players
  shutdown           shut the terminal down
  reboot             restart the terminal
  time               set the terminal&apos;s clock to this computer&apos;s local time
  play NAME          play the stored template NAME (without &quot;.mb&quot;); a template
                     of a sync group (in the console&apos;s models/) starts on every
                     terminal at one instant, now and [Wall] SyncLeadMs
  dir                list the terminal&apos;s files: name, size, time of change
  space              disk size and free bytes: SOK,total,free
  del NAME           delete a file (a pattern with * and ? deletes several)
  send FILE          upload FILE under its own name
  upload TEMPLATE    upload a template (.mb) with the media files it plays;
                     files the terminal already holds are skipped unless
                     --overwrite is given
  schedule FILE      assign the schedule FILE; the terminal starts it anew
  notice FILE        send the text of FILE as the notice and play &quot;通知&quot;;
                     a terminal without a &quot;通知&quot; template gets the console
                     folder&apos;s (written there first when it is missing)
  log                print the play record (what the terminal showed) as CSV:
                     the records that began today, or since --since
  health             print the terminal&apos;s health, one &quot;name: value&quot; a line:
                     version, uptime (s), time, free and total (bytes of the
                     repository&apos;s disk), memfree (bytes), load, temp (°C),
                     players, restarts (in the last hour), lastfault
  faults             print the terminal&apos;s fault journal as CSV: the events
                     of the last 24 hours, or since --since
  wake MAC           send a wake-on-LAN packet for MAC (twelve hexadecimal
                     digits, with or without &quot;-&quot; or &quot;:&quot;) to ADDRESS&apos;s /24
                     broadcast address; ADDRESS must be four dotted decimal
                     parts here
  screen on|off|status
                     switch the screen on or off by hand (it stays so until
                     the schedule&apos;s next screen time), or ask how it is:
                     on or off, by the schedule or by hand
  shot FILE          write a JPEG picture of the terminal&apos;s screen to FILE
                     (&quot;-&quot; for standard output); --width N asks for a copy
                     N pixels wide. The picture of a screen that is switched
                     off is dark: it is written all the same, and standard
                     error says why, with exit status 3

ADDRESS is a host name or an IPv4 address, an IPv6 address (in brackets
when a port follows), each with &quot;:PORT&quot; for another port than --port
(192.168.1.20:5005, [fd00::7]:5005), or mqtt:&lt;id&gt; for a terminal behind
the broker.

quorvelctl upgrade VERSION ADDRESS... (or --from FILE) brings the terminals
to VERSION of the quorvel-terminal package, in stages: --stage gives the
stages as rising shares in percent (default 5,100: 5 % of the terminals,
at least one, then the rest). A terminal is asked only while its screen is
off by its schedule, unless --now is given; the next stage begins once
each terminal of the stage answers with VERSION and has had no restart
and no new fault for --settle seconds (default 600). Each stage is printed
as it begins and ends; any trouble stops the round, prints the terminal
and the reason, and gives exit status 1. The round is kept in the
console&apos;s UpgradeRounds folder, where the console shows it; a terminal
in another open round is refused.

quorvelctl journal (without ADDRESS) prints the command journal as CSV: the
commands this computer&apos;s console and quorvelctl sent, one line per terminal,
since today 00:00:00, or since --since. Every command that acts on a
terminal (not hello, dir, space, log, health, faults, shot, screen status)
is written there, in the Journal folder beside the console&apos;s quorvel.ini
(--console DIR names another console folder).

Several terminals: ADDRESS may be a comma-separated list, or --from FILE
names a file of addresses, one a line (then ADDRESS is left out). The
command goes to all of them as one round, at most --parallel at once
(default 16; for upload 4), and one line is printed per terminal, in the
order given: ADDRESS, a tab, the result: &quot;ok&quot;, &quot;refused&quot;, &quot;did not
answer&quot; or &quot;failed: &quot; and the reason, followed by the terminal&apos;s reply code
in brackets (&quot;ok [POK]&quot;); for upload, the result and the upload&apos;s own
words (&quot;ok: Succeeded&quot;). Commands that print listings (dir, log, health,
faults, shot) take one address only.

Names and text are taken in the locale&apos;s encoding (UTF-8) and sent in
GB18030; a name or text holding a line break is refused.

What happened is printed in words, followed by the terminal&apos;s reply code in
brackets for scripts, for example &quot;playing Lobby [POK]&quot;. The codes:
  STB  hello: not playing           WKG  hello: playing
  COK  begin, stop, shutdown, reboot: done
  BFA  begin: no schedule stored on the terminal
  POK  play, notice: playing        PFA  play, notice: no such template
  TOK  time: clock set              DOK  del: done (also when nothing matched)
  FOK  send: file stored            FFA  send: not enough free space
  SOK  schedule: assigned and started; space: SOK,total,free in bytes
  SFA  schedule: refused (it names a template the terminal lacks);
       space: the disk cannot be queried
  ONP  screen: on, as the schedule has it   ONH  screen: on, by hand
  OFP  screen: off, by the schedule         OFH  screen: off, by hand
dir, upload, log, health, faults and shot print their own results (a
listing, &quot;Succeeded&quot; or the reason, CSV, name: value lines, a picture). A terminal
whose agent does not know health or faults is said so, with exit status 1.

Exit status: 0 success; 1 refused by the terminal, or a local failure (bad
arguments, a file that cannot be read or written); 2 the terminal did not
answer (for shot: also when it cannot show its screen); 3 (shot) the
screen is switched off, by the schedule or by hand. For several
terminals: 0 when every one succeeded, 2 when any did not, 1 for bad
arguments.</source>
        <translation>向一台 Quorvel 终端发送一条命令，并打印它的回答。

命令：
  hello              询问状态：STB（停止）或 WKG（播放）
  begin              运行终端上存储的计划
  stop               停止计划和播放程序
  shutdown           关闭终端
  reboot             重新启动终端
  time               把终端的时钟设为本机的本地时间
  play NAME          播放终端上存储的模板 NAME（不带“.mb”）；属于同步组的模板
                     （在控制台的 models/ 中）在每台终端上于同一时刻开始：
                     现在加上 [Wall] SyncLeadMs
  dir                列出终端的文件：名称、大小、修改时间
  space              磁盘大小和可用字节数：SOK,总量,可用
  del NAME           删除文件（含 * 和 ? 的模式可删除多个）
  send FILE          以原名上传文件 FILE
  upload TEMPLATE    上传模板（.mb）及其播放的媒体文件；
                     终端已有的文件会跳过，除非给出
                     --overwrite
  schedule FILE      指派计划文件 FILE；终端重新开始执行它
  notice FILE        把 FILE 的文字作为通知发送，并播放“通知”；
                     没有“通知”模板的终端会收到控制台
                     文件夹中的模板（缺少时先在那里写出）
  log                以 CSV 打印播放记录（终端播放过的内容）：
                     今天开始的记录，或 --since 之后的记录
  health             打印终端的运行状况，每行一个“名称: 值”：
                     version、uptime（秒）、time、free 和 total（存储库
                     所在磁盘的字节数）、memfree（字节）、load、temp（°C）、
                     players、restarts（最近一小时）、lastfault
  faults             以 CSV 打印终端的故障记录：最近 24 小时的
                     事件，或 --since 之后的事件
  wake MAC           向 ADDRESS 所在 /24 网段的广播地址发送 MAC 的
                     网络唤醒包（MAC 为十二位十六进制数字，
                     可带或不带“-”或“:”）；此时 ADDRESS 必须是
                     四段点分十进制地址
  screen on|off|status
                     手动打开或关闭屏幕（保持到计划的下一个
                     屏幕时间），或询问屏幕状态：
                     开或关，按计划还是手动
  shot FILE          把终端屏幕的 JPEG 图片写入 FILE
                     （“-”表示标准输出）；--width N 要求
                     宽 N 像素的图片。屏幕已关闭时图片是暗的：
                     仍然写出，标准错误上说明原因，
                     退出状态为 3

ADDRESS 是主机名或 IPv4 地址、IPv6 地址（后面跟端口时
加方括号），都可以带“:端口”表示 --port 以外的端口
（192.168.1.20:5005、[fd00::7]:5005），或者是经代理服务器
连接的终端 mqtt:&lt;编号&gt;。

quorvelctl upgrade VERSION ADDRESS...（或 --from FILE）把终端分阶段
升级到 quorvel-terminal 软件包的 VERSION 版本：--stage 以递增的
百分比给出各阶段（默认 5,100：先 5% 的终端，至少一台，再其余
全部）。终端只在屏幕按计划关闭时才被命令升级，除非给出 --now；
本阶段每台终端都以 VERSION 回应，并且在 --settle 秒内（默认 600）
没有重新启动、没有新故障后，才开始下一阶段。每个阶段开始和结束
时打印一行；出现任何问题即停止升级轮次，打印终端和原因，退出
状态为 1。升级轮次保存在控制台的 UpgradeRounds 文件夹中，控制台
会显示它；已在另一个未结束的升级轮次中的终端被拒绝。

quorvelctl journal（不带 ADDRESS）以 CSV 打印命令记录：本机的
控制台和 quorvelctl 发出的命令，每台终端一行，从今天
00:00:00 起，或 --since 之后。每条作用于终端的命令
（hello、dir、space、log、health、faults、shot、screen status 除外）
都记在控制台 quorvel.ini 旁的 Journal 文件夹中
（--console DIR 指定另一个控制台文件夹）。

多台终端：ADDRESS 可以是逗号分隔的列表，或用 --from FILE
指定一个地址文件，每行一个（此时省略 ADDRESS）。命令
作为一轮发给所有终端，同时最多 --parallel 台
（默认 16；upload 为 4），每台终端按给出的顺序打印一行：
ADDRESS、一个制表符、结果：“成功”、“被拒绝”、“没有应答”
或“失败：”和原因，后面的方括号中是终端的应答码
（“成功 [POK]”）；upload 则是结果和上传自己的说明
（“成功: 成功”）。打印列表的命令
（dir、log、health、faults、shot）只接受一个地址。

名称和文字按本地编码（UTF-8）读取，以 GB18030
发送；含换行的名称或文字会被拒绝。

结果先用文字说明，后面的方括号中是终端的应答码，
供脚本使用，例如“正在播放 大厅 [POK]”。应答码：
  STB  hello：未播放                WKG  hello：正在播放
  COK  begin、stop、shutdown、reboot：完成
  BFA  begin：终端上没有存储计划
  POK  play、notice：正在播放       PFA  play、notice：没有该模板
  TOK  time：时钟已设置             DOK  del：完成（没有匹配的文件时也是）
  FOK  send：文件已存储             FFA  send：可用空间不足
  SOK  schedule：已指派并启动；space：SOK,总量,可用（字节）
  SFA  schedule：被拒绝（其中的模板终端上没有）；
       space：无法查询磁盘
  ONP  screen：开，按计划             ONH  screen：开，手动
  OFP  screen：关，按计划             OFH  screen：关，手动
dir、upload、log、health、faults 和 shot 打印各自的结果（
列表、“成功”或原因、CSV、“名称: 值”行、图片）。终端程序
不认识 health 或 faults 的终端会如实说明，退出状态为 1。

退出状态：0 成功；1 被终端拒绝，或本地失败（参数
错误、文件无法读取或写入）；2 终端没有应答
（对 shot：终端无法提供屏幕画面时也是）；3（shot）
屏幕已关闭，按计划或手动。多台
终端时：全部成功为 0，任何一台未成功为 2，参数
错误为 1。</translation>
    </message>
    <message>
        <source>upgrade round %1</source>
        <translation>升级轮次 %1</translation>
    </message>
    <message>
        <source>upgrade: the stages as rising shares of the terminals in percent (default 5,100).</source>
        <translation>upgrade：各阶段累计的终端百分比，递增（默认 5,100）。</translation>
    </message>
    <message>
        <source>upgrade: seconds each terminal must stay healthy on the new version before the next stage (default 600).</source>
        <translation>upgrade：每台终端在新版本上须保持正常多少秒，才开始下一阶段（默认 600）。</translation>
    </message>
    <message>
        <source>upgrade: ask the terminals at once, not only while their screen is off by the schedule.</source>
        <translation>upgrade：立即命令终端升级，而不只在屏幕按计划关闭时。</translation>
    </message>
    <message>
        <source>upgrade: seconds between two looks at the terminals (default 10).</source>
        <translation>upgrade：两次查看终端之间的秒数（默认 10）。</translation>
    </message>
    <message>
        <source>upgrade takes a Debian version of the terminal package (see --help)</source>
        <translation>upgrade 需要终端软件包的 Debian 版本号（见 --help）</translation>
    </message>
    <message>
        <source>not a stage plan (rising percentages up to 100): %1</source>
        <translation>不是阶段计划（递增的百分比，最大 100）：%1</translation>
    </message>
    <message>
        <source>not a time in seconds: %1</source>
        <translation>不是以秒计的时间：%1</translation>
    </message>
    <message>
        <source>skipped %1</source>
        <translation>已跳过 %1</translation>
    </message>
    <message>
        <source>resumed %1</source>
        <translation>续传 %1</translation>
    </message>
    <message>
        <source>from the store %1</source>
        <translation>内容库 %1</translation>
    </message>
    <message>
        <source>from the console %1 MiB, from the content store %2 MiB</source>
        <translation>从控制台 %1 MiB，从内容库 %2 MiB</translation>
    </message>
    <message>
        <source>upload: put the files into the content store at this folder (local or mounted) for the terminals to fetch (default: [Content] of the console&apos;s settings).</source>
        <translation>upload：把文件放入此文件夹（本机或挂载）中的内容库，由终端自行下载（默认取控制台设置的 [Content]）。</translation>
    </message>
    <message>
        <source>upload: put the files into the content store by HTTP PUT under this URL (https; the account and CA from [Content] of the console&apos;s settings).</source>
        <translation>upload：以 HTTP PUT 把文件放入此地址下的内容库（https；账户和 CA 取自控制台设置的 [Content]）。</translation>
    </message>
    <message>
        <source>upload: send every file directly, whatever [Content] says.</source>
        <translation>upload：所有文件都直接发送，不论 [Content] 如何设置。</translation>
    </message>
    <message>
        <source>--store-folder and --store-put exclude each other</source>
        <translation>--store-folder 和 --store-put 不能同时使用</translation>
    </message>
    <message>
        <source>the content store cannot be used: %1</source>
        <translation>内容库不能使用：%1</translation>
    </message>
    <message>
        <source>the terminal&apos;s agent cannot play in step: played at once (PLY)</source>
        <translation>终端的代理程序不能同步播放：已立即播放（PLY）</translation>
    </message>
</context>
</TS>
