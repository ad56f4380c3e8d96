#include <QtTest>
class TestListener : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_MAIN(TestListener)
#include "tst_listener.moc"
