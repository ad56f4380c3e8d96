// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LISTENER_H
#define LISTENER_H

#include "audioblock.h"
#include "streamformat.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

#include <portaudio.h>

class BlockRing;
class QComboBox;
class QSocketNotifier;
class StallWatch;

// One audio input as the library lists it.
struct InputDevice
{
    QString name;
    int index = -1;   // the library's device index
};


// The tuner's one audio input: owns the PortAudio library's life and one input
// stream, and emits every block as mono blockHeard on the GUI thread (and
// audioHeard, queued from the library's thread, while anyone listens to it).
// It asks for 22050 Hz mono in 2048-frame blocks; a device that refuses this
// is opened at its own rate or with more channels (see start()). A stream
// that ends by itself, or stops delivering blocks, is closed off the GUI
// thread, as a stalled server holds the close, and told in notice.
class Listener : public QObject
{
    Q_OBJECT

public:
    static constexpr double preferredRate = StreamFormat{}.rate;
    static constexpr unsigned long preferredFrames = StreamFormat{}.frames;

    explicit Listener(QObject *parent = nullptr);
    ~Listener() override;

    bool start();
    void stop();
    static bool check(PaError err);   // reports a library error; true when there is none
    void fillDeviceBox(QComboBox *box) const;

    bool listening() const;   // a stream is held and running
    // Counts the inputs taken up and lost; blocks carry the serial of theirs.
    int serial() const { return streamSerial.load(); }
    // How long a running stream may go without a block before it counts as
    // lost; its first block may take three times as long.
    void setStallLimit(int milliseconds);
    bool relist();            // reads the devices afresh, unless a stream runs or is still being closed
    // Blocks the callback had no room for in the stream held, which the GUI
    // thread had not taken in time.
    unsigned droppedBlocks() const;

    QList<InputDevice> devices;    // every device with an input channel, in library order
    int currentDevice = 0;         // position in devices; meaningless while devices is empty
    PaStream *stream = nullptr;    // the stream held, or null
    QString notice;                // why nothing is heard, in the musician's words; empty while listening

    // The stream's callback, run on the library's thread with this object as userData.
    static int audioCallback(const void *input, void *output, unsigned long frameCount,
                             const PaStreamCallbackTimeInfo *timeInfo,
                             PaStreamCallbackFlags statusFlags, void *userData);

public slots:
    void setDevice(int index);
    void listenTo(int index);

signals:
    void audioHeard(const float *buffer, unsigned long framesPerBuffer, float sampleRate, float peak);
    // The same block, with the stream it belongs to, emitted on the GUI
    // thread; the tuner's one receiver takes this.
    void blockHeard(const AudioBlock &block);
    void noticeChanged(const QString &notice);
    // A stream is being opened on `device`, or the one held was lost (device
    // empty): whatever was heard before belongs to another input.
    void inputChanged(const QString &device);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void listDevices(const QString &preferred);
    int clampedDevice(int index) const;
    PaError open(const StreamFormat &wanted);
    PaError openAndStart();
    void streamEnded(int serial);
    void loseStream();
    void setNotice(const QString &text);
    void makeRing();
    void takeBlocks();
    static void streamFinished(void *userData);

    StreamFormat format;               // of the stream held; read by the callback while it runs
    bool running = false;              // the stream held was started and has not ended
    std::atomic<int> streamSerial{0};  // counts the inputs taken up and lost, to tell a lost one from a stopped one
    std::atomic<unsigned> blocksDelivered{0};   // by the callback, ever; wraps harmlessly
    quint64 blocksInStream = 0;        // written by the callback; reset before a stream starts
    std::atomic<int> rawReceivers{0};  // connections to audioHeard, whose receivers need the copy kept
    // The blocks of the stream held on their way to the GUI thread. A ring a
    // lost stream may still write to is kept until every close is done.
    std::unique_ptr<BlockRing> blocks;
    std::vector<std::unique_ptr<BlockRing>> retiredRings;
    std::atomic<BlockRing *> ring{nullptr};   // blocks, as the callback finds it
    int wakeFd = -1;                   // an eventfd the callback counts its blocks on
    QSocketNotifier *wake;             // on the GUI thread, takes the blocks at each count
    // Runs while a started stream runs. A silent input still delivers
    // blocks, so silence is never taken for a stall.
    StallWatch *stallWatch;
};

#endif
