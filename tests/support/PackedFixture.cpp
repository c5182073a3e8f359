/*
 * Turns a fixture name into an absolute path; a directory does not count.
 */
#include "PackedFixture.h"

#include <QFileInfo>

QString PackedFixture(const QString& name) {
    const QFileInfo file(QStringLiteral(KESTRIX_TESTDATA_DIR "/") + name + QStringLiteral(".mdb"));
    return file.isFile() ? file.absoluteFilePath() : QString();
}
