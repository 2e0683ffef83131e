/*
 * Picks the language of the program's texts and installs the matching Qt translators.
 * installForProgram runs the whole path: catalogFolder finds a folder of quorvel_*.qm catalogs,
 * and available lists the languages they offer. choose matches the setting, then the environment
 * locale, against that list, and install loads the catalogs. The installed language is kept in one
 * file-level variable, which current and textLocale read, so they reflect the last install call.
 */
#include "core/uilanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quorvel::uilanguage
{
namespace
{

const QString CatalogPrefix = QStringLiteral("quorvel_");
const QString CatalogSuffix = QStringLiteral(".qm");

// install sets this even when loading fails; it stays empty until the first install call.
QString installedLanguage;

bool holdsCatalogs(const QString& folder)
{
    return !QDir(folder).entryList({CatalogPrefix + u'*' + CatalogSuffix}, QDir::Files).isEmpty();
}

// "zh_CN.UTF-8" and "zh-cn" alike become "zh_cn".
QString plainName(const QString& name)
{
    // The codeset after a dot and the modifier after @ are dropped, so "sr_RS@latin" becomes
    // "sr_rs".
    QString plain = name.section(u'.', 0, 0).section(u'@', 0, 0).trimmed().toLower();
    plain.replace(u'-', u'_');
    return plain;
}

QString languagePart(const QString& plain)
{
    return plain.section(u'_', 0, 0);
}

} // namespace

QString catalogFolder(const QString& programDir)
{
    // The first of three folders that holds any catalog wins: beside the program, one level up,
    // then the build folder. An empty result means no catalogs were found.
    const QString own = QDir(programDir).filePath(QStringLiteral("translations"));
    if (holdsCatalogs(own))
        return own;
    const QString above = QDir(programDir).filePath(QStringLiteral("../translations"));
    if (holdsCatalogs(above))
        return QDir::cleanPath(above);
#ifdef QUORVEL_BUILD_CATALOGS
    // A program run where it was built (the tests) finds the catalogs that
    // were built with it; an installed one always has its own.
    if (holdsCatalogs(QStringLiteral(QUORVEL_BUILD_CATALOGS)))
        return QStringLiteral(QUORVEL_BUILD_CATALOGS);
#endif
    return {};
}

QStringList available(const QString& folder, const QString& sourceLanguage)
{
    QStringList languages{sourceLanguage};
    if (!folder.isEmpty()) {
        const QStringList catalogs =
            QDir(folder).entryList({CatalogPrefix + u'*' + CatalogSuffix}, QDir::Files);
        for (const QString& catalog : catalogs) {
            // The language is the file name between prefix and suffix, so quorvel_en.qm gives en;
            // quorvel_.qm gives nothing and is skipped.
            const QString language = catalog.mid(
                CatalogPrefix.size(), catalog.size() - CatalogPrefix.size() - CatalogSuffix.size());
            if (!language.isEmpty() && !languages.contains(language))
                languages << language;
        }
    }
    // The source language is always listed once, with or without a catalog of its own.
    languages.sort();
    return languages;
}

QString match(const QString& wanted, const QStringList& available)
{
    const QString plain = plainName(wanted);
    // C and POSIX ask for no language, so choose moves on to its next source.
    if (plain.isEmpty() || plain == u"c" || plain == u"posix")
        return {};
    for (const QString& language : available)
        if (plainName(language) == plain)
            return language;
    // Without an exact match the language part decides: en_US picks en, or the first en_ entry in
    // list order.
    const QString part = languagePart(plain);
    for (const QString& language : available)
        if (languagePart(plainName(language)) == part)
            return language;
    return {};
}

QString messagesLocale(const QProcessEnvironment& environment)
{
    // The first non-empty variable wins even when it matches nothing: LC_ALL=C leads to the
    // fallback without LANG being read.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment.value(QString::fromLatin1(name));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString choose(const QString& setting, const QProcessEnvironment& environment,
               const QStringList& available, const QString& fallback)
{
    if (const QString chosen = match(setting, available); !chosen.isEmpty())
        return chosen;
    if (const QString chosen = match(messagesLocale(environment), available); !chosen.isEmpty())
        return chosen;
    // The fallback is returned as given, without being checked against available.
    return fallback;
}

bool install(const QString& language, const QString& folder, const QString& sourceLanguage)
{
    // Installed once per process; a second call (a test that starts the
    // console twice) adds nothing.
    static QTranslator* own = nullptr;
    static QTranslator* qts = nullptr;
    // Each call first removes and deletes the translators of the previous call, so only the newest
    // language's catalogs stay installed.
    for (QTranslator** translator : {&own, &qts}) {
        if (*translator) {
            QCoreApplication::removeTranslator(*translator);
            delete *translator;
            *translator = nullptr;
        }
    }
    installedLanguage = language;

    bool loaded = true;
    // A program in the source language still loads its catalog when there is
    // one: quorvelctl's Chinese texts are a catalog of the Chinese programs'.
    auto* catalog = new QTranslator;
    if (!folder.isEmpty() && catalog->load(CatalogPrefix + language, folder)) {
        own = catalog;
        QCoreApplication::installTranslator(own);
    } else {
        delete catalog;
        // Without a catalog, the call succeeds for the source language and fails for any other.
        loaded = language == sourceLanguage;
    }
    // Qt's own catalog names follow the language ("qtbase_zh_CN", "qtbase_en").
    auto* qtTexts = new QTranslator;
    // Qt's own catalog is optional: whether it loads does not change the result.
    if (qtTexts->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qts = qtTexts;
        QCoreApplication::installTranslator(qts);
    } else {
        delete qtTexts;
    }
    return loaded;
}

QString installForProgram(const QString& programDir, const QString& setting,
                          const QString& sourceLanguage, const QString& fallback)
{
    const QString folder = catalogFolder(programDir);
    const QString language = choose(setting, QProcessEnvironment::systemEnvironment(),
                                    available(folder, sourceLanguage), fallback);
    // The chosen language is returned and recorded even when its catalog fails to load; the
    // warning names the program folder when no catalog folder was found.
    if (!install(language, folder, sourceLanguage))
        qWarning("the texts of language %s cannot be loaded from %s", qPrintable(language),
                 qPrintable(folder.isEmpty() ? programDir : folder));
    return language;
}

QString current()
{
    return installedLanguage;
}

QLocale textLocale()
{
    const QString language = current();
    // Before any install call, the Chinese constant is used.
    return QLocale(language.isEmpty() ? Chinese : language);
}

QString displayName(const QString& language)
{
    if (language == Chinese)
        return QStringLiteral("中文 (Chinese)");
    if (language == English)
        return QStringLiteral("English (英文)");
    // Other languages show their native name, followed by the English name of the language in
    // brackets.
    const QLocale locale(language);
    return QStringLiteral("%1 (%2)").arg(locale.nativeLanguageName(),
                                         QLocale::languageToString(locale.language()));
}

} // namespace quorvel::uilanguage
