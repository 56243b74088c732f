#include "TWStrings.h"

#include <QCoreApplication>

#include "FeLocalized.h"

QString TWStrings::tr(const char* english) { return QString::fromStdString(fe::localized(english)); }

void TWStrings::install()
{
    // Qt's translation system keyed by the English text; it may be asked from any thread.
    fe::setTranslator([](const std::string& english) {
        return QCoreApplication::translate("Tellomar", english.c_str()).toStdString();
    });
}
