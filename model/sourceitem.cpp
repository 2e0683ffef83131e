/*
 * Converts between source tags and their three-character prefixes. Items are built by prefixing
 * the tag's text, and read back by testing each tagged prefix in turn, with None as the fallback.
 */
#include "model/sourceitem.h"

namespace quorvel {

QString sourceTagText(SourceTag tag)
{
    switch (tag) {
    case SourceTag::None:
        return {};
    case SourceTag::Text:
        return TextTag;
    case SourceTag::File:
        return FileTag;
    case SourceTag::Url:
        return UrlTag;
    case SourceTag::Command:
        return CommandTag;
    }
    return {};
}

SourceTag sourceTagOf(const QString& item)
{
    for (SourceTag tag : {SourceTag::Text, SourceTag::File, SourceTag::Url, SourceTag::Command}) {
        if (item.startsWith(sourceTagText(tag)))
            return tag;
    }
    return SourceTag::None;
}

QString sourceBody(const QString& item)
{
    // Exactly three characters are skipped, the length of every tag literal; an untagged item is
    // returned whole.
    return sourceTagOf(item) == SourceTag::None ? item : item.mid(3);
}

QString makeSourceItem(SourceTag tag, const QString& body) { return sourceTagText(tag) + body; }

} // namespace quorvel
