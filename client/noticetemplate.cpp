#include "client/noticetemplate.h"

#include "core/profilefile.h"
#include "model/templatelayout.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel {
namespace {

// White, in the file's red-lowest byte order, on a dark blue.
constexpr int TextColour = 0xFFFFFF;
constexpr int Background = 0x502010;
constexpr int TextEffectStillLines = 3; // "多行静止"

TemplateLayout noticeLayout()
{
    TemplateLayout layout;
    layout.width = NoticeTemplate::Width;
    layout.height = NoticeTemplate::Height;
    layout.windowsNumber = 1;
    PanelLayout panel;
    panel.number = 1;
    panel.width = NoticeTemplate::Width;
    panel.height = NoticeTemplate::Height;
    panel.align = PanelAlign::Client;
    panel.showId = 1;
    layout.panels.push_back(panel);
    return layout;
}

// The window's section in the order every template keeps. Written as keys
// rather than through a window record, whose font would need a GUI
// application, so that the command-line client can write it too.
void writeNoticeWindow(ProfileFile& ini, const QString& repositoryPath)
{
    const QString section = windowSectionName(1);
    ini.writeInteger(section, u"Mode", int(pmText));
    ini.writeInteger(section, u"Effect", TextEffectStillLines);
    ini.writeBool(section, u"RandomEeffect", false);
    ini.writeInteger(section, u"Speed", 50);
    ini.writeString(
        section, u"Rectangle",
        QStringLiteral("0,0,%1,%2").arg(NoticeTemplate::Width).arg(NoticeTemplate::Height));
    // No margins: players leave a margin unpainted, which would frame the
    // notice in black.
    ini.writeInteger(section, u"HorizMargin", 0);
    ini.writeInteger(section, u"VertMargin", 0);
    ini.writeString(section, u"Font", QStringLiteral("\"黑体\"/[粗体]/60/%1").arg(TextColour));
    ini.writeBool(section, u"Loop", true);
    ini.writeInteger(section, u"BgColor", Background);
    ini.writeString(section, u"Source_0",
                    QStringLiteral("[F]") + repositoryPath + QStringLiteral("_msg.txt"));
}

} // namespace

QByteArray NoticeTemplate::content(const QString& repositoryPath)
{
    ProfileFile ini;
    QString error;
    const auto writeWindow = [&](ProfileFile& file, const PanelLayout&) {
        writeNoticeWindow(file, repositoryPath);
    };
    WriteTemplateLayout(ini, noticeLayout(), writeWindow, &error);
    return ini.toBytes();
}

bool NoticeTemplate::ensure(const QString& path, const QString& repositoryPath, QString* error)
{
    if (QFileInfo::exists(path))
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("无法建立文件夹“%1”").arg(QFileInfo(path).absolutePath());
        return false;
    }
    ProfileFile ini = ProfileFile::fromBytes(content(repositoryPath));
    ini.setPath(path);
    return ini.save(error);
}

} // namespace quorvel
