/*
 * Ties DayLogFolder to the fault record's line check and places the journal in FaultLog beside the
 * repository.
 */
#include "core/faultlogfolder.h"

namespace quorvel
{

FaultLogFolder::FaultLogFolder(QString path)
    : DayLogFolder(std::move(path), &FaultRecord::hasRecordShape)
{
}

FaultLogFolder FaultLogFolder::besideRepository(const QString& repositoryPath)
{
    return FaultLogFolder(
        DayLogFolder::besideRepository(repositoryPath, QStringLiteral("FaultLog")));
}

} // namespace quorvel
