#pragma once

namespace quorvel {

// Templates name the Chinese faces of the machines they were made on
// ("楷体_GB2312", "宋体", "黑体"). These map them, for every QFont of the
// program, to the CJK fonts the setup installs: 楷体 to AR PL UKai, 宋体 to
// AR PL UMing, 黑体 to WenQuanYi Micro Hei, so that a template looks the
// same in the console and on every terminal. Call once, after the
// application object exists and before the first font is used.
void installCjkFontSubstitutions();

} // namespace quorvel
