// The language catalogs against the code: lupdate is run over the sources
// into a copy of each catalog, exactly as the target "update_translations"
// runs it but keeping what it would drop, and every entry of the copy must
// be translated. A text new in the code comes back unfinished, a text gone
// from the code comes back vanished, and a text lupdate cannot place in the
// context it is looked up in makes lupdate warn: each fails here, by name.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace
{

struct Catalog {
    QString language;
    QString tsFile;
    QString sourceList; // lupdate's @file: -I<root>, then one source a line
    QString sourceLanguage;
};

QList<Catalog> catalogs()
{
    QList<Catalog> found;
    for (const QString& entry :
         QString::fromUtf8(QUORVEL_CATALOG_CHECKS).split(u'*', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(u'|');
        if (parts.size() == 4)
            found.append({parts[0], parts[1], parts[2], parts[3]});
    }
    return found;
}

struct Entry {
    QString context;
    QString source;
    QString translation;
    QString type; // "", "unfinished", "vanished", "obsolete"
};

QList<Entry> readEntries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> entries;
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name")
            context = xml.readElementText();
        else if (xml.name() == u"message")
            entry = Entry{context, {}, {}, {}};
        else if (xml.name() == u"source")
            entry.source = xml.readElementText();
        else if (xml.name() == u"translation") {
            entry.type = xml.attributes().value(QStringLiteral("type")).toString();
            entry.translation = xml.readElementText();
            entries.append(entry);
        }
    }
    return entries;
}

QString describe(const Entry& entry)
{
    return entry.context + QStringLiteral(" \"") + entry.source + u'"';
}

// "%1" … "%99", sorted: a translation must use the same ones.
QStringList placeholders(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("%\\d+"));
    QStringList found;
    for (const auto& match : number.globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}

qsizetype accelerators(const QString& text)
{
    return text.count(u'&') - 2 * text.count(QStringLiteral("&&"));
}

bool hasCjk(const QString& text)
{
    static const QRegularExpression cjk(
        QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(cjk);
}

TEST(LanguageCatalogs, EveryTextOfTheCodeIsTranslatedAndNothingElse)
{
    const QList<Catalog> all = catalogs();
    ASSERT_FALSE(all.isEmpty());
    for (const Catalog& catalog : all) {
        SCOPED_TRACE(catalog.language.toStdString());
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const QString copy = work.filePath(QFileInfo(catalog.tsFile).fileName());
        ASSERT_TRUE(QFile::copy(catalog.tsFile, copy));

        QProcess lupdate;
        lupdate.start(QStringLiteral(QUORVEL_LUPDATE),
                      {QStringLiteral("-locations"), QStringLiteral("none"),
                       QStringLiteral("-source-language"), catalog.sourceLanguage,
                       QStringLiteral("-target-language"), catalog.language,
                       u'@' + catalog.sourceList, QStringLiteral("-ts"), copy});
        ASSERT_TRUE(lupdate.waitForFinished(120000)) << lupdate.errorString().toStdString();
        ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
        // lupdate reports on standard output what it did and on standard
        // error what it could not understand: a text it cannot place.
        for (const QString& line : QString::fromLocal8Bit(lupdate.readAllStandardError())
                                       .split(u'\n', Qt::SkipEmptyParts))
            ADD_FAILURE() << "lupdate: " << line.toStdString();

        const QList<Entry> entries = readEntries(copy);
        EXPECT_FALSE(entries.isEmpty());
        for (const Entry& entry : entries) {
            if (entry.type == u"unfinished")
                ADD_FAILURE() << "not translated (run the target update_translations and "
                                 "translate it): "
                              << describe(entry).toStdString();
            else if (entry.type == u"vanished" || entry.type == u"obsolete")
                ADD_FAILURE() << "no longer in the code (run the target update_translations): "
                              << describe(entry).toStdString();
            if (!entry.type.isEmpty())
                continue;
            EXPECT_EQ(placeholders(entry.translation), placeholders(entry.source))
                << describe(entry).toStdString();
            EXPECT_EQ(accelerators(entry.translation), accelerators(entry.source))
                << describe(entry).toStdString();
            if (catalog.language == u"en") {
                EXPECT_FALSE(hasCjk(entry.translation))
                    << describe(entry).toStdString() << " -> " << entry.translation.toStdString();
            }
        }
    }
}

} // namespace
