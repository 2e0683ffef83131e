/*
 * Runs the Python SMTP server as a child process for the mail tests, after making its TLS key and
 * certificate with openssl in the given directory. The constructor reads back the port the server
 * prints as its first line of output. Accepted messages are read back as the .eml files in the
 * spool directory, in name order, and a "stalled" file there shows the server is holding one. The
 * destructor ends the process, so the server lives as long as its object, and the directory must
 * outlive it.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace quorvel::test
{

// A real SMTP server (aiosmtpd, smtpserver.py) with one account, on a free
// loopback port. Its certificate is its own (self-signed) or, with
// `privateCa`, one issued by a certificate authority the test makes, as a
// site's own mail relay has. certificate() is what a client must trust.
class SmtpServer
{
public:
    static constexpr char Account[] = "signage@example.test";
    static constexpr char Secret[] = "s3cret-pass";

    SmtpServer(const QString& mode, const QTemporaryDir& dir, bool privateCa = false)
        : m_spool(dir.filePath("spool"))
    {
        QDir().mkpath(m_spool);
        const QString cert = dir.filePath("smtp.crt");
        const QString key = dir.filePath("smtp.key");
        const QStringList subject{"-subj", "/CN=localhost"};
        if (privateCa) {
            m_trusted = dir.filePath("site-ca.crt");
            const QString caKey = dir.filePath("site-ca.key");
            const QString request = dir.filePath("smtp.csr");
            const QString extensions = dir.filePath("smtp.ext");
            QFile ext(extensions);
            if (ext.open(QIODevice::WriteOnly))
                ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
            ext.close();
            openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-days", "1", "-subj", "/CN=Site CA", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign", "-keyout", caKey, "-out", m_trusted});
            openssl(QStringList{"req", "-new", "-newkey", "ec", "-pkeyopt",
                                "ec_paramgen_curve:prime256v1", "-nodes"} +
                    subject + QStringList{"-keyout", key, "-out", request});
            openssl({"x509", "-req", "-in", request, "-CA", m_trusted, "-CAkey", caKey,
                     "-CAcreateserial", "-days", "1", "-extfile", extensions, "-out", cert});
        } else {
            // Without privateCa, one self-signed certificate is both served and trusted.
            m_trusted = cert;
            openssl(QStringList{"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1"} +
                    subject +
                    QStringList{"-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
                                key, "-out", cert});
        }
        // The server's stderr goes to the test's stderr, keeping stdout for the port line alone.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start("/usr/bin/python3",
                       {QUORVEL_SMTP_SERVER, mode, cert, key, QString::fromLatin1(Account),
                        QString::fromLatin1(Secret), m_spool});
        // Reads until a whole line is available or 30 s pass with no output. If the server never
        // prints, toInt of an empty line gives port 0, which tests check for.
        while (m_server.waitForReadyRead(30000) && !m_server.canReadLine()) {
        }
        m_port = m_server.readLine().trimmed().toInt();
    }

    // Closes the server's input, then waits 5 s and kills the process if it is still running, so a
    // hung server cannot outlive the test.
    ~SmtpServer()
    {
        m_server.closeWriteChannel();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    int port() const { return m_port; }
    // "stall": the server holds a message.
    bool stalled() const { return QFile::exists(m_spool + "/stalled"); }
    QString certificate() const { return m_trusted; }
    QStringList messages() const
    {
        QStringList texts;
        const QDir spool(m_spool);
        // Sorted by name, so messages come back in a fixed order.
        for (const QString& name : spool.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
            QFile file(spool.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                texts.append(QString::fromUtf8(file.readAll()));
        }
        return texts;
    }

private:
    // Synchronous, so each step's output file exists before the next openssl step reads it.
    static void openssl(const QStringList& arguments)
    {
        QProcess process;
        process.start("openssl", arguments);
        process.waitForFinished(60000);
    }

    QString m_spool;
    // The file clients must trust: the CA certificate, or the self-signed server certificate.
    QString m_trusted;
    QProcess m_server;
    // 0 until the server reports its port.
    int m_port = 0;
};

} // namespace quorvel::test
