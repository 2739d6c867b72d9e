/*
 * Gives a window the colours of the look stored in the program's settings. ApplyApplicationLook
 * reads the value, maps it to one colour with LookColour, puts that colour in the window and
 * button roles, and stores the value again.
 */
#include "ui/look.h"

#include <QColor>
#include <QPalette>
#include <QSettings>
#include <QWidget>

namespace pw::ui {
namespace {

// The colour of the window's frame and bars in each look.
QColor LookColour(int look) {
    switch (look) {
        case 210:
            return QColor(212, 208, 200);  // plain
        case 211:
            return QColor(219, 216, 209);  // flat toolbars
        case 212:
            return QColor(236, 233, 216);  // system theme
        case 213:
            return QColor(196, 218, 250);  // light blue bars
        case 214:
            return QColor(204, 199, 186);  // developer-tool grey
        case 216:
            return QColor(83, 83, 83);  // black
        case 217:
            return QColor(208, 212, 221);  // silver
        case 218:
            return QColor(198, 217, 232);  // aqua
        default:
            return QColor(191, 219, 255);  // blue
    }
}

}  // namespace

int ApplyApplicationLook(QWidget& window) {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    bool ok = false;
    int look = settings.value(kLookValue, kDefaultLook).toInt(&ok);
    // A stored value that does not convert to an int falls back to 215.
    if (!ok) look = kDefaultLook;
    QPalette palette = window.palette();
    const QColor colour = LookColour(look);
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    // Dark looks get white text: black (83, 83, 83) has lightness 83, while the blue default's
    // lightness is (255 + 191) / 2 = 223.
    if (colour.lightness() < 128) {
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::ButtonText, Qt::white);
    }
    window.setPalette(palette);
    window.update();
    settings.setValue(kLookValue, look);
    // Writes the value to storage now, so it is there after the first start.
    settings.sync();
    return look;
}

}  // namespace pw::ui
