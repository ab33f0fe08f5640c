// The text Velto's own recognition finds in a picture, for the real-display cases to read
// what a screenshot shows: velto_ocr_text IMAGE prints it.
#include "ai/TextRecognizer.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velto_ocr_text IMAGE\n");
        return 2;
    }
    QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull())
        return 1;
    // Screen text is small: three times larger reads far better.
    image = image.scaled(image.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    std::printf("%s\n", qPrintable(TextRecognizer::recognizeText(image).value_or(QString())));
    return 0;
}
