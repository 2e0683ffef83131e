#pragma once

#include <QString>

namespace quorvel {

// The full Debian version of this build (the project's version and the
// build number the packaging gave), as the packages carry it.
QString packageVersion();

} // namespace quorvel
