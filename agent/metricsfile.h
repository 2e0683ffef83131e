#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace quorvel
{

// The agent's file for node_exporter's textfile collector, in the
// collector's folder ("[Metrics] TextfileDir"). Each write replaces the file
// whole: the text goes to a temporary file in the same folder, which takes
// the file's name by one rename, so the collector never reads half a file
// (it reads only names that end in ".prom"; the temporary one does not).
//
// The folder is never created here: it belongs to node_exporter. When it is
// missing or cannot be written, the problem is reported once (and again
// only after a write has worked in between), and the agent goes on without
// metrics.
class MetricsFile
{
public:
    static constexpr char FileName[] = "quorvel-terminal.prom";
    // One line for the fault journal: why the file cannot be written.
    using Report = std::function<void(const QString& folder, const QString& reason)>;

    // `folder` empty: no metrics at all.
    explicit MetricsFile(QString folder, Report report = {});

    bool enabled() const { return !m_folder.isEmpty(); }
    QString folder() const { return m_folder; }
    QString path() const;

    // Replaces the file with `text`; false when it was not written (the
    // reason, if any, reported as said above).
    bool write(const QByteArray& text);

private:
    QString m_folder; // ends in "/"
    Report m_report;
    bool m_failing = false;
};

} // namespace quorvel
