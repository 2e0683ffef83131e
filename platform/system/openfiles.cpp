/*
 * Reads and raises this process's open-file limit and counts its open descriptors through
 * getrlimit, setrlimit and /proc. raiseOpenFileLimit tries the hard limit first, then the
 * fs.nr_open ceiling. It returns whatever openFileLimit then reads back.
 */
#include "platform/system/openfiles.h"

#include <QFile>
#include <dirent.h>
#include <limits>
#include <sys/resource.h>

namespace quorvel {
namespace {

// Counts are capped at INT_MAX, which also stands for unlimited.
constexpr qint64 Unlimited = std::numeric_limits<int>::max();

qint64 asCount(rlim_t value)
{
    return value == RLIM_INFINITY || value > rlim_t(Unlimited) ? Unlimited : qint64(value);
}

// The kernel refuses a soft limit above fs.nr_open even when the hard
// limit says "unlimited".
rlim_t systemCeiling()
{
    QFile file(QStringLiteral("/proc/sys/fs/nr_open"));
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qint64 value = file.readAll().trimmed().toLongLong(&ok);
        if (ok && value > 0)
            return rlim_t(value);
    }
    // When /proc cannot be read, 1 << 20, that is 1048576, is used as the ceiling.
    return rlim_t(1) << 20;
}

} // namespace

qint64 raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    // Nothing is changed when the soft limit is already unlimited or equals the hard limit.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
            // With an unlimited hard limit and nr_open at 1048576, the second try sets the soft
            // limit to 1048576.
            raised.rlim_cur = qMin(limit.rlim_max, systemCeiling());
            if (raised.rlim_cur > limit.rlim_cur)
                ::setrlimit(RLIMIT_NOFILE, &raised);
        }
    }
    // Read back, so the result is what the kernel accepted; it is -1 only when getrlimit fails.
    return openFileLimit();
}

qint64 openFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    return asCount(limit.rlim_cur);
}

qint64 openDescriptorCount()
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    qint64 count = 0;
    // The "." and ".." entries are skipped.
    while (const dirent* entry = ::readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(folder);
    // The listing's own descriptor was among them.
    return count - 1;
}

} // namespace quorvel
