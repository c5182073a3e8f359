/*
 * Joins relative names to KESTRIX_SHARED_DIR, a string literal fixed when the tests are compiled.
 */
#include "SharedFiles.h"

#include <QFileInfo>

namespace SharedFiles {

QString path(const QString& relative) {
    return QStringLiteral(KESTRIX_SHARED_DIR "/") + relative;
}

QString existing(const QString& relative) {
    const QString p = path(relative);
    return QFileInfo::exists(p) ? p : QString();
}

}  // namespace SharedFiles
