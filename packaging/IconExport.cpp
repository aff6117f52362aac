// Writes the programs' icons into a hicolor icon theme folder for the package, from the pictures the
// programs draw themselves: PNGs at the theme's sizes and a scalable SVG holding the largest one.
//   IconExport <theme folder> <Orvalis icon name> <Brinomel icon name>

#include "core/Icons.h"
#include "reminder/ReminderIcons.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>
#include <functional>

namespace {

bool writeIcon(const QString& theme, const QString& name, const std::function<QPixmap(int)>& draw)
{
    const int sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
    QByteArray largest;
    for (int size : sizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        const QPixmap picture = draw(size);
        if (picture.isNull() || !QDir().mkpath(folder) || !picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")))
            return false;
        if (size == sizes[std::size(sizes) - 1]) {
            QBuffer buffer(&largest);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
    }
    const QString folder = theme + QStringLiteral("/scalable/apps");
    QFile svg(folder + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                            "width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
                            "<image width=\"256\" height=\"256\" xlink:href=\"data:image/png;base64,"
        + largest.toBase64() + "\"/>\n</svg>\n";
    return svg.write(text) == text.size();
}

} // namespace

int main(int argc, char* argv[])
{
    // A build machine has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: IconExport <theme folder> <Orvalis icon name> <Brinomel icon name>\n");
        return 2;
    }
    const bool ok = writeIcon(args.at(1), args.at(2), [](int size) { return AppPicture(QStringLiteral("app"), size); })
                    && writeIcon(args.at(1), args.at(3), [](int size) { return reminder::ProgramPicture(size); });
    if (!ok) {
        std::fprintf(stderr, "IconExport: the icons could not be written to %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
