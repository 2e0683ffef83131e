#pragma once

#include "client/alertmail.h"

namespace quorvel
{

class ProfileFile;

// The alert mail's settings in quorvel.ini, whose format (GB18030, plain
// key=value lines) QSettings cannot write: the section "Mail" is handed to
// MailSettings through a QSettings that lives in memory only.
MailSettings readMailSettings(const ProfileFile& ini);
void writeMailSettings(ProfileFile& ini, const MailSettings& mail);

} // namespace quorvel
