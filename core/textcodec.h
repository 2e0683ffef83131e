#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorvel {

// Text crosses the edges of the programs (files, the wire) in GB18030, a
// superset of GB2312 and GBK; inside, text is QString.
QByteArray toGb18030(QStringView text);
QString fromGb18030(QByteArrayView bytes);
// The text of bytes that are GB18030 through and through; std::nullopt for
// bytes that are not (an invalid or cut-off sequence), where fromGb18030
// would give U+FFFD, the same for many different bytes.
std::optional<QString> fromGb18030Exact(QByteArrayView bytes);

// The longest prefix of `text` whose GB18030 form fits in `maxBytes`, never
// cutting a character in two.
QString truncateToGb18030Bytes(const QString& text, qsizetype maxBytes);

} // namespace quorvel
