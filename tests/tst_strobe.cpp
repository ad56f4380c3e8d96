/*
 * Runs one empty test slot, started by QTEST_MAIN's main function.
 */
#include <QtTest>
class TestStrobe : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_MAIN(TestStrobe)
#include "tst_strobe.moc"
