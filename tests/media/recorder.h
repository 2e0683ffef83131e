/*
 * Records what an MpvPlayer reports as short text lines, such as "start red.avi", "frame red.avi"
 * or "end red.avi Finished", and collects any non-empty error texts separately. Tests call watch()
 * on a player, then wait on has() and compare lines as a whole.
 */
#pragma once

#include "playback/media/mpvplayer.h"

#include <QFileInfo>
#include <QObject>
#include <QStringList>

// Writes down what a player reports, as short lines: "start red.avi",
// "end red.avi Finished".
struct PlayerLog {
    QStringList lines;
    QStringList errors;

    static QString name(const QString& entry)
    {
        if (entry.contains(QStringLiteral("://")))
            return entry;
        const QString file = QFileInfo(entry).fileName();
        // A path ending in a separator has no file name; in that case the entry is used as given.
        return file.isEmpty() ? entry : file;
    }
    static QString reasonName(quorvel::playback::MpvPlayer::EndReason reason)
    {
        switch (reason) {
        case quorvel::playback::MpvPlayer::EndReason::Finished:
            return QStringLiteral("Finished");
        case quorvel::playback::MpvPlayer::EndReason::Failed:
            return QStringLiteral("Failed");
        case quorvel::playback::MpvPlayer::EndReason::Stalled:
            return QStringLiteral("Stalled");
        case quorvel::playback::MpvPlayer::EndReason::Replaced:
            return QStringLiteral("Replaced");
        }
        // Reached only for values outside the four named reasons, and yields an empty name.
        return {};
    }

    void watch(quorvel::playback::MpvPlayer* player, bool withFrames = false)
    {
        // The player is the connection context, so these connections are dropped when the player
        // is destroyed.
        QObject::connect(player, &quorvel::playback::MpvPlayer::entryStarted, player,
                         [this](const QString& entry) { lines << "start " + name(entry); });
        if (withFrames)
            QObject::connect(player, &quorvel::playback::MpvPlayer::firstFrame, player,
                             [this](const QString& entry) { lines << "frame " + name(entry); });
        QObject::connect(player, &quorvel::playback::MpvPlayer::entryEnded, player,
                         [this](const QString& entry, quorvel::playback::MpvPlayer::EndReason reason,
                                const QString& error) {
                             lines << "end " + name(entry) + u' ' + reasonName(reason);
                             if (!error.isEmpty())
                                 errors << error;
                         });
    }
    bool has(const QString& line) const { return lines.contains(line); }

    // The lines that begin with `word`, in order.
    static QStringList only(const QStringList& lines, const QString& word)
    {
        QStringList kept;
        for (const QString& line : lines) {
            // An exact match or the word followed by a space, so "start" keeps "start red.avi" but
            // not "started".
            if (line == word || line.startsWith(word + u' '))
                kept << line;
        }
        return kept;
    }
};
