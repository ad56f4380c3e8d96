// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SAMPLED_H
#define SAMPLED_H

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

// A sampled instrument's note, rendered by FluidSynth from the General MIDI
// sound font: real recordings, with their own partials, attack and decay.
namespace Sampled {

inline const char *soundFont()
{
    return "/usr/share/sounds/sf2/FluidR3_GM.sf2";
}

// A one-track MIDI file: `program` (General MIDI, from 0) plays `key` (69 is
// A4) for `seconds`, bent by `cents` (within the default bend range of two
// semitones either way).
inline QByteArray midi(int program, int key, double seconds, double cents = 0)
{
    const int ticks = int(seconds * 960);   // 960 ticks a second at 120 beats a minute, 480 a beat
    QByteArray track;
    auto delta = [&track](int value) {
        QByteArray bytes(1, char(value & 0x7F));
        while ((value >>= 7) > 0)
            bytes.prepend(char(0x80 | (value & 0x7F)));
        track += bytes;
    };
    delta(0);
    track += QByteArray("\xC0", 1) + char(program);
    if (cents != 0) {
        const int bend = std::clamp(8192 + int(std::lround(cents * 8192 / 200)), 0, 16383);
        delta(0);
        track += QByteArray("\xE0", 1) + char(bend & 0x7F) + char(bend >> 7);
    }
    delta(0);
    track += QByteArray("\x90", 1) + char(key) + char(100);
    delta(ticks);
    track += QByteArray("\x80", 1) + char(key) + char(0);
    delta(0);
    track += QByteArray("\xFF\x2F\x00", 3);
    QByteArray file("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14);
    file += "MTrk";
    char length[4];
    qToBigEndian(quint32(track.size()), length);
    return file + QByteArray(length, 4) + track;
}

// The note as mono samples at `rate`, or nothing when FluidSynth or its sound
// font is missing.
inline std::vector<float> render(int program, int key, double seconds, int rate, double cents = 0)
{
    QTemporaryDir folder;
    QFile score(folder.filePath("note.mid"));
    if (!QFile::exists(QString::fromLatin1(soundFont())) || !score.open(QIODevice::WriteOnly))
        return {};
    score.write(midi(program, key, seconds, cents));
    score.close();
    const QString wave = folder.filePath("note.wav");
    QProcess fluidsynth;
    fluidsynth.start(QStringLiteral("fluidsynth"),
                     {"-ni", "-g", "0.8", "-r", QString::number(rate), "-T", "wav", "-O", "s16", "-F", wave,
                      QString::fromLatin1(soundFont()), score.fileName()});
    if (!fluidsynth.waitForFinished(60000) || fluidsynth.exitCode() != 0)
        return {};
    QFile file(wave);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // RIFF chunks after the 12-byte header: "fmt " gives the channels, "data" the samples.
    int channels = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const char *body = bytes.constData() + at + 8;
        if (id == "fmt ")
            channels = qFromLittleEndian<quint16>(body + 2);
        if (id == "data" && channels > 0) {
            const qsizetype frames = std::min<qsizetype>(size, bytes.size() - at - 8) / (2 * channels);
            std::vector<float> samples(frames);
            for (qsizetype f = 0; f < frames; ++f) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += qFromLittleEndian<qint16>(body + 2 * (f * channels + c)) / 32768.0f;
                samples[f] = sum / channels;
            }
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

}

#endif
