// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REFERENCETONE_H
#define REFERENCETONE_H

#include <QObject>
#include <QString>

#include <atomic>

class StallWatch;
struct PaStreamCallbackTimeInfo;

// A steady sine at a note's target, played through the default output so the
// musician can tune against it by ear. It fades in and out over a few
// milliseconds, and a new frequency takes over with the phase running on, so
// it never clicks. Why it cannot play is told in notice, in the musician's
// words. Nothing waits for the sound device: a stopped tone fades out and its
// stream is closed, off the GUI thread, once the library says it has played out.
class ReferenceTone : public QObject
{
    Q_OBJECT

public:
    static constexpr float level = 0.25f;          // peak, full scale is 1
    static constexpr double fadeSeconds = 0.02;    // from silence to level, and back

    explicit ReferenceTone(QObject *parent = nullptr);
    ~ReferenceTone() override;

    // Starts the tone, or moves the one playing to `hertz`; false when it cannot play.
    bool play(float hertz);
    void stop();
    bool playing() const { return asked; }
    float hertz() const { return wanted.load(); }
    // How long a playing stream may ask for no samples before it counts as
    // lost; its first request may take three times as long.
    void setStallLimit(int milliseconds);

    QString notice;   // why no tone sounds, in the musician's words; empty while it plays or rests

    // The stream's callback, run on the library's thread with this object as userData.
    static int audioCallback(const void *input, void *output, unsigned long frameCount,
                             const PaStreamCallbackTimeInfo *timeInfo, unsigned long statusFlags,
                             void *userData);

signals:
    // playing() or notice changed.
    void changed();

private:
    bool open();
    bool reaches(float hertz);
    // Waits up to `grace` milliseconds for the stream's close (see StreamCloser).
    void close(int grace);
    void fail(const QString &text);
    void fadeOut();
    void lose();
    void streamEnded(int serial);
    static void streamFinished(void *userData);

    void *stream = nullptr;               // the library's stream, or null
    bool libraryHeld = false;             // this object initialised the library, and owes it a termination
    bool asked = false;                   // play() was called, and neither stop() nor a failure came since
    QString deviceName;                   // of the stream held
    std::atomic<int> streamSerial{0};     // counts the streams opened and closed, to tell a lost one from one let go
    std::atomic<float> wanted{0};         // Hz; read by the callback at each block
    // Where the tone held is going. Only the callback moves fadingOut to
    // ended, once silent, and only the GUI thread moves anything to
    // sounding: a play() within the fade either catches the stream before it
    // ends, or finds it ended and opens another.
    enum Course { sounding, fadingOut, ended };
    std::atomic<int> course{ended};
    std::atomic<unsigned> requests{0};    // blocks the callback was asked for, ever; wraps harmlessly
    // Set before the stream starts, then the callback's alone.
    double rate = 0;                      // frames per second
    int channels = 1;                     // interleaved, each given the same sample
    double phase = 0;                     // in the sine's cycle, 0 <= phase < 1
    float gain = 0;                       // the peak now, 0 to level, moving at most one fade step a sample
    StallWatch *stallWatch;               // runs while a stream is held
};

#endif
