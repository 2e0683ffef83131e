#pragma once

#include <QStringView>

// Debian package versions: [epoch:]upstream[-revision].
namespace quorvel::debianversion
{

// Whether `text` is a Debian version: an optional epoch of digits, an
// upstream part that begins with a digit (letters, digits and ". + ~", a
// "-" only with a revision, a ":" only with an epoch), and a revision of
// letters, digits and ". + ~"; at most 100 characters. Nothing a shell or a
// unit name could read as more.
bool valid(QStringView text);

// Orders two versions as dpkg does: < 0, 0 or > 0.
int compare(QStringView a, QStringView b);

} // namespace quorvel::debianversion
