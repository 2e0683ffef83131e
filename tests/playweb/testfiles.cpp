/*
 * Builds the fixtures that the web-player tests share. A tiny SWF clip and a flat-XML presentation
 * are made in memory, and writeFile puts such bytes on disk. grabScreen takes the screen for pixel
 * checks, and TestWebServer answers every GET on the loopback address with one fixed page.
 * twoPagePresentation converts the flat presentation to .ppt with LibreOffice once per run and
 * keeps the result. The SWF builder uses putBits for its packed rectangle and tag for each record;
 * the other helpers stand alone.
 */
#include "tests/playweb/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include "playback/web/slideshowconverter.h"

namespace
{

// Appends the low `bits` bits of `value`, most significant first, filling each byte from its high
// bit. A fresh zero byte is appended whenever `bitCount` sits on a byte boundary, so the last byte
// is padded with zero bits. Example: writing 15 in 5 bits to an empty array gives the single byte
// 0x78 and leaves bitCount at 5.
void putBits(QByteArray& out, int& bitCount, quint32 value, int bits)
{
    for (int i = bits - 1; i >= 0; --i) {
        if (bitCount % 8 == 0)
            out.append(char(0));
        if (value & (1u << i))
            out[out.size() - 1] = char(out.at(out.size() - 1) | (0x80 >> (bitCount % 8)));
        ++bitCount;
    }
}

// Builds a record with the short header: a 16-bit little-endian word with the code above the low
// six bits and the body length in them, then the body. The length must stay below 63; the
// three-byte colour and the empty bodies used here do. Example: tag(9, three bytes) gives 0x0243,
// written as 43 02.
QByteArray tag(int code, const QByteArray& body = {})
{
    const quint16 head = quint16((code << 6) | body.size());
    return QByteArray(1, char(head & 0xff)) + char(head >> 8) + body;
}

} // namespace

// The body is assembled first because the header carries the total file length.
QByteArray minimalSwf(QColor background, int framesPerSecond, int frames)
{
    QByteArray body;
    int bits = 0;
    const int nbits = 15; // enough for 6400 twips
    // The frame rectangle is 320 × 240 pixels in twips (20 to a pixel). It is written as a
    // five-bit field width followed by xmin, xmax, ymin and ymax, each in that width.
    putBits(body, bits, nbits, 5);
    // Each value is masked to 15 bits; 6400 and 4800 fit with room to spare, so the masks cut
    // nothing.
    for (int value : {0, 320 * 20, 0, 240 * 20})
        putBits(body, bits, quint32(value) & ((1u << nbits) - 1), nbits);
    // The zero fraction byte comes before the whole-number byte, and char() keeps only the low
    // eight bits of framesPerSecond.
    body.append(char(0)).append(char(framesPerSecond)); // 8.8 fixed
    // The frame count is 16 bits, little-endian.
    body.append(char(frames & 0xff)).append(char(frames >> 8));
    // The SetBackgroundColor body is red, green and blue, one byte each.
    body += tag(9, QByteArray(1, char(background.red())) + char(background.green()) +
                       char(background.blue()));
    // One empty ShowFrame record per frame, then the End record, so the clip lasts frames /
    // framesPerSecond seconds.
    for (int i = 0; i < frames; ++i)
        body += tag(1);
    body += tag(0);
    // The stored length counts the whole file: eight header bytes ("FWS", the version byte and
    // this length field) plus the body.
    const quint32 length = quint32(8 + body.size());
    QByteArray header("FWS");
    header.append(char(8));
    // The length is written low byte first.
    for (int i = 0; i < 4; ++i)
        header.append(char((length >> (8 * i)) & 0xff));
    return header + body;
}

// Creates any missing parent folders first. Truncate drops the tail of a longer file already
// there. The function returns false if the file cannot be opened or fewer bytes than given were
// written.
bool writeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    // Only execute bits for owner and group are added, on top of the permissions the file already
    // has.
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup);
    return true;
}

QByteArray twoPageFlatPresentation()
{
    // Each page is a rectangle the size of the page layout (28 × 21 cm), filled by the named
    // graphic style, with the text in a frame across the middle.
    auto page = [](const char* name, const char* colour, const char* text) {
        return QByteArray("<draw:page draw:name=\"") + name +
               "\" draw:master-page-name=\"Default\">"
               "<draw:rect draw:style-name=\"" +
               colour +
               "\" svg:x=\"0cm\" svg:y=\"0cm\" svg:width=\"28cm\" svg:height=\"21cm\"/>"
               "<draw:frame svg:x=\"2cm\" svg:y=\"8cm\" svg:width=\"24cm\" svg:height=\"5cm\">"
               "<draw:text-box><text:p text:style-name=\"Big\">" +
               text + "</text:p></draw:text-box></draw:frame></draw:page>";
    };
    // The Red, Blue and Big (72 pt white text) styles and the Default master page tied to layout
    // PM1 are declared here, because every page names them.
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
               "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
               "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
               "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
               "office:version=\"1.2\" "
               "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
               "<office:automatic-styles>"
               "<style:page-layout style:name=\"PM1\"><style:page-layout-properties "
               "fo:page-width=\"28cm\" fo:page-height=\"21cm\" "
               "style:print-orientation=\"landscape\"/>"
               "</style:page-layout>"
               "<style:style style:name=\"Red\" style:family=\"graphic\"><style:graphic-properties "
               "draw:fill=\"solid\" draw:fill-color=\"#ff0000\" "
               "draw:stroke=\"none\"/></style:style>"
               "<style:style style:name=\"Blue\" "
               "style:family=\"graphic\"><style:graphic-properties "
               "draw:fill=\"solid\" draw:fill-color=\"#0000ff\" "
               "draw:stroke=\"none\"/></style:style>"
               "<style:style style:name=\"Big\" style:family=\"paragraph\"><style:text-properties "
               "fo:font-size=\"72pt\" fo:color=\"#ffffff\"/></style:style>"
               "</office:automatic-styles>"
               "<office:master-styles><style:master-page style:name=\"Default\" "
               "style:page-layout-name=\"PM1\"/></office:master-styles>"
               "<office:body><office:presentation>") +
           page("p1", "Red", "One") + page("p2", "Blue", "Two") +
           "</office:presentation></office:body></office:document>\n";
}

QImage grabScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 grabs the whole primary screen; without a primary screen the result is a null
    // QImage.
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

void saveShot(const QImage& image, const QString& name)
{
    // Shots go to a fixed folder; if it cannot be made, nothing is saved and no error is reported.
    const QString folder = QStringLiteral("/work/wt/shots");
    if (!QDir().mkpath(folder))
        return;
    image.save(folder + u'/' + name);
}

TestWebServer::TestWebServer(QByteArray page) : m_page(std::move(page))
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        // Each pending connection gets its own handlers, and each socket deletes itself once
        // disconnected.
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Whatever bytes have arrived are taken as the request head. Anything not starting
                // with "GET " gets no answer, and the path is the second space-separated word.
                const QByteArray head = socket->readAll();
                if (!head.startsWith("GET "))
                    return;
                const QByteArray path = head.split(' ').value(1);
                // The favicon request is answered 404 and left out of the counter, so requests()
                // counts only page loads.
                if (path == "/favicon.ico") { // the browser's own asking
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                  "Connection: close\r\n\r\n");
                    socket->disconnectFromHost();
                    return;
                }
                ++m_requests;
                m_lastPath = path;
                // Content-Length plus Connection: close; disconnectFromHost lets the queued reply
                // be written before the socket closes.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                              "Connection: close\r\nContent-Length: " +
                              QByteArray::number(m_page.size()) + "\r\n\r\n" + m_page);
                socket->disconnectFromHost();
            });
        }
    });
}

QString TestWebServer::url(const QString& path) const
{
    // serverPort() is meaningful only after listen(); `path` is appended unchanged, so it should
    // start with a slash.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

QString twoPagePresentation(QString* error)
{
    static QTemporaryDir folder;
    static QString made;
    static QString failure;
    // The static fields make the conversion run at most once per process. After the first call,
    // either `made` or `failure` is non-empty, and later calls return that cached outcome. The
    // static folder lives until exit, so the returned path stays valid.
    if (!made.isEmpty() || !failure.isEmpty()) {
        if (error)
            *error = failure;
        return made;
    }
    const QString office = quorvel::SlideShowConverter::officeProgram();
    if (office.isEmpty()) {
        failure = QStringLiteral("LibreOffice is not installed");
    } else if (!writeFile(folder.filePath("show.fodp"), twoPageFlatPresentation())) {
        failure = QStringLiteral("cannot write show.fodp");
    } else {
        QProcess soffice;
        soffice.setProgram(office);
        // LibreOffice gets its own user profile inside the temporary folder, runs headless and
        // writes show.ppt next to show.fodp.
        soffice.setArguments(
            {"-env:UserInstallation=" + QUrl::fromLocalFile(folder.filePath("profile")).toString(),
             "--headless", "--norestore", "--convert-to", "ppt", "--outdir", folder.path(),
             folder.filePath("show.fodp")});
        soffice.setProcessChannelMode(QProcess::MergedChannels);
        soffice.start();
        // The conversion gets up to 240 s. A missing or empty show.ppt counts as failure, and the
        // merged program output becomes part of the reason.
        if (!soffice.waitForFinished(240000) || !QFileInfo(folder.filePath("show.ppt")).size())
            failure = QStringLiteral("LibreOffice did not make show.ppt: ") +
                      QString::fromLocal8Bit(soffice.readAll());
        else
            made = folder.filePath("show.ppt");
    }
    if (error)
        *error = failure;
    return made;
}
