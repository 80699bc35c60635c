// Build step: the program's icon as the PNG file the desktop's menus use.
#include <QGuiApplication>
#include <QImage>

#include "vantrel_icon.xpm"

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    return QImage(vantrel_icon_xpm).save(argv[1], "PNG") ? 0 : 1;
}
