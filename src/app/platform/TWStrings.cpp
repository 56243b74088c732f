#include "TWStrings.h"

#include <QCoreApplication>

QString TWStrings::tr(const char* english) { return QCoreApplication::translate("Tellomar", english); }

void TWStrings::install() {}
