#include "tuner.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    Tuner tuner;
    tuner.show();
    return application.exec();
}
