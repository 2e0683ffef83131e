/*
 * Binds a DayLogFolder to the play-record shape check, either at a given folder or beside a
 * repository folder.
 */
#include "core/playlogfolder.h"

namespace quorvel
{

PlayLogFolder::PlayLogFolder(QString path)
    : DayLogFolder(std::move(path), &PlayRecord::hasRecordShape)
{
}

PlayLogFolder PlayLogFolder::besideRepository(const QString& repositoryPath)
{
    return PlayLogFolder(DayLogFolder::besideRepository(repositoryPath, QStringLiteral("PlayLog")));
}

} // namespace quorvel
