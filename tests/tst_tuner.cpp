/*
 * Runs one empty test slot, started by QTEST_MAIN's main function.
 */
#include <QtTest>
class TestTuner : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_MAIN(TestTuner)
#include "tst_tuner.moc"
