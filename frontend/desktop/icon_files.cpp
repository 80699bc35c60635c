// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Build step: the program's icon as the PNG files desktops look for, as the
// program itself shows it: at 32 pixels the image as drawn, at every other
// size rendered from the scalable icon. Stored as compressed as PNG goes.
// Usage: icon_files SIZE FILE
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

#include "generated/vantrel_svg.h"
#include "vantrel_icon.xpm"

int main(int argc, char **argv) {
    if (argc != 3 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: icon_files SIZE FILE\n");
        return 2;
    }
    // No application object: an image is painted without a display, and a
    // platform plugin would make a runtime folder at build time.
    int size = std::atoi(argv[1]);
    QImage drawn(vantrel_icon_xpm);
    QImage image;
    if (drawn.width() == size) {
        image = drawn.convertToFormat(QImage::Format_ARGB32);
    } else {
        image = QImage(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QSvgRenderer(QByteArray(kVantrelSvg)).render(&painter);
    }
    QImageWriter writer(argv[2], "png");
    writer.setQuality(0); // (for PNG: the most compression)
    if (!writer.write(image)) {
        std::fprintf(stderr, "icon_files: %s: %s\n", argv[2], qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
