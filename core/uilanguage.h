#pragma once

#include <QLocale>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace quorvel
{

// The languages of the programs' texts. The console, the agent and the
// players are written in Chinese; quorvelctl in English. Every other
// language is a catalog "quorvel_<language>.qm" in a "translations" folder
// beside the programs (built from translations/quorvel_<language>.ts), so a
// language is added by adding a catalog, without code.
namespace uilanguage
{

// The language the console's, the agent's and the players' texts are written in.
inline const QString Chinese = QStringLiteral("zh_CN");
// The language quorvelctl's texts are written in.
inline const QString English = QStringLiteral("en");

// The folder holding the catalogs for a program in `programDir`: its own
// "translations" folder, the one above it (the viewers in Terminal/Xlators),
// or, for programs run from the build tree, the build's catalogs. Empty when
// none holds a catalog.
QString catalogFolder(const QString& programDir);

// The languages of the catalogs in `folder` ("en" for quorvel_en.qm),
// sorted, together with `sourceLanguage`, which needs no catalog.
QStringList available(const QString& folder, const QString& sourceLanguage);

// The language of `available` that `wanted` names: the same name (case does
// not count, "en-US" equals "en_US"), or one of the same language
// ("en_GB" finds "en", "zh_TW" and "zh" find "zh_CN"). An encoding or a
// modifier ("zh_CN.UTF-8", "de_DE@euro") is ignored. Empty when none fits,
// as for "C" and "POSIX".
QString match(const QString& wanted, const QStringList& available);

// The locale of messages, as the C library takes it: LC_ALL, else
// LC_MESSAGES, else LANG, the first that is set and not empty. Empty when
// none is.
QString messagesLocale(const QProcessEnvironment& environment);

// The language a setting asks for when it names one of `available`,
// otherwise the one of the messages locale, otherwise `fallback`.
QString choose(const QString& setting, const QProcessEnvironment& environment,
               const QStringList& available, const QString& fallback);

// Installs the catalog of `language` from `folder` and Qt's own texts in
// that language (the buttons of message boxes, the file dialogs) into the
// running application. Texts without a translation stay as written. False
// when the catalog of a language other than the source language cannot be
// loaded.
bool install(const QString& language, const QString& folder, const QString& sourceLanguage);

// choose() and install() in one, for the program in `programDir` written in
// `sourceLanguage`, with this process's environment. Returns the language.
QString installForProgram(const QString& programDir, const QString& setting,
                          const QString& sourceLanguage, const QString& fallback);

// The language installed last by install(); empty before.
QString current();

// The locale of the texts shown: that of current(), or of the programs'
// own language (Chinese) before anything was installed. Lists ("A、B" or
// "A and B") follow it.
QLocale textLocale();

// The name of `language` shown where it is chosen: its own name followed by
// its name in the other language of the programs, so that either reader
// finds it ("中文 (Chinese)", "English (英文)").
QString displayName(const QString& language);

} // namespace uilanguage
} // namespace quorvel
