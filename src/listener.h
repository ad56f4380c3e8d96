#ifndef LISTENER_H
#define LISTENER_H

#include <QList>
#include <QObject>
#include <QString>

#include <portaudio.h>

class QComboBox;

// One audio input as the library lists it.
struct InputDevice
{
    QString name;
    int index = -1;   // the library's device index
};

// The tuner's one audio input: owns the PortAudio library's life and one mono
// 22050 Hz stream, and emits every 2048-frame block as audioHeard. The signal is
// emitted on the library's thread; receivers on the GUI thread get it queued.
class Listener : public QObject
{
    Q_OBJECT

public:
    static constexpr double sampleRate = 22050;
    static constexpr unsigned long framesPerBuffer = 2048;

    explicit Listener(QObject *parent = nullptr);
    ~Listener() override;

    bool start();
    void stop();
    bool check(PaError err);
    void fillDeviceBox(QComboBox *box) const;

    QList<InputDevice> devices;    // every device with an input channel, in library order
    int currentDevice = 0;         // position in devices; meaningless while devices is empty
    PaStream *stream = nullptr;    // the stream held, or null

    // The stream's callback, run on the library's thread with this object as userData.
    static int audioCallback(const void *input, void *output, unsigned long frameCount,
                             const PaStreamCallbackTimeInfo *timeInfo,
                             PaStreamCallbackFlags statusFlags, void *userData);

public slots:
    void setDevice(int index);

signals:
    void audioHeard(const float *buffer, unsigned long framesPerBuffer, float sampleRate, float peak);
};

#endif
