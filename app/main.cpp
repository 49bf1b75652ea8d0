// Until the window stands, the program shows what the core can already do.
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/place.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace ferrily;

// Prints each Place with its path, then runs one sample job on a Lane and prints the progress it
// reports. A report without a fraction shows "?".
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ferrily"));
    QCoreApplication::setApplicationName(QStringLiteral("Ferrily"));
    QTextStream out(stdout);

    out << "Ferrily: storage shortcuts\n";
    for (const Place& place : Place::allCases())
        out << "  " << place.rawValue() << "  ->  /" << place.path().join(QLatin1Char('/')) << '\n';

    Lane lane;
    Job job;
    job.progress = [&out](const QString& detail, std::optional<double> fraction) {
        out << "  " << detail << "  " << (fraction ? QString::number(*fraction) : QStringLiteral("?"))
            << '\n';
    };
    lane.post([&job] {
        job.begin(QStringLiteral("example.jpg"));
        job.update(100, 100);
    });
    // The posted work uses job and, through its progress callback, out, both locals of main, so it
    // has to end before the flush and the return.
    lane.waitIdle();
    out.flush();
    return 0;
}
