/*
 * Checks a video-wall tile against the window it would play in, and returns the first problem as
 * translated text for the operator, or nothing. The grid size is checked before the position, so
 * the position check can rely on valid Columns and Rows.
 */
#include "model/walltile.h"

#include "model/windowrec.h"

#include <QCoreApplication>

namespace quorvel {

std::optional<QString> wallTileProblem(const WallTile& tile, const WindowRect& rect)
{
    if (tile.Columns < 1 || tile.Columns > WallTile::MaxGrid || tile.Rows < 1 ||
        tile.Rows > WallTile::MaxGrid)
        return QCoreApplication::translate("quorvel::WallTile", "拼接屏的列数和行数应在1到%1之间，现为%2×%3")
            .arg(WallTile::MaxGrid)
            .arg(tile.Columns)
            .arg(tile.Rows);
    if (tile.Column < 1 || tile.Column > tile.Columns || tile.Row < 1 || tile.Row > tile.Rows)
        return QCoreApplication::translate("quorvel::WallTile", "本屏位于第%1列第%2行，不在%3列×%4行的拼接屏内")
            .arg(tile.Column)
            .arg(tile.Row)
            .arg(tile.Columns)
            .arg(tile.Rows);
    if (tile.Bezel < 0)
        return QCoreApplication::translate("quorvel::WallTile", "拼缝不能为负数：%1").arg(tile.Bezel);
    // The bezel only matters across a seam: a one-column, three-row wall checks it against the
    // height only, and a single screen skips the check whatever the bezel.
    if ((tile.Columns > 1 && tile.Bezel > rect.width()) ||
        (tile.Rows > 1 && tile.Bezel > rect.height()))
        return QCoreApplication::translate("quorvel::WallTile", "拼缝%1像素比本屏的窗口（%2×%3）还大")
            .arg(tile.Bezel)
            .arg(rect.width())
            .arg(rect.height());
    return std::nullopt;
}

} // namespace quorvel
