#pragma once

#include <QString>
#include <QTest>

// Where the tests find the files other Access writers made (../shared): fixtures/, interop/,
// interop-ace/. Tests that need one skip with a clear message when it is not there.
namespace SharedFiles {

// The path of `relative` under the shared folder (e.g. "fixtures/big.mdb"), whether or not
// it exists.
QString path(const QString& relative);
// The path of `relative` under the shared folder, or empty text when it is not there.
QString existing(const QString& relative);

}  // namespace SharedFiles

// Declares `var` as the path of a shared file or folder, skipping the test when it is absent.
#define KESTRIX_SHARED_FILE(var, relative)                                       \
    const QString var = SharedFiles::existing(QString(relative));                \
    if (var.isEmpty())                                                           \
    QSKIP(qPrintable(QStringLiteral("%1 not found under %2; this test needs it") \
                         .arg(QString(relative), QStringLiteral(KESTRIX_SHARED_DIR))))

// Declares `var` as the path of a file in ../shared/fixtures, skipping the test without it.
#define KESTRIX_FIXTURE(var, name) KESTRIX_SHARED_FILE(var, QStringLiteral("fixtures/") + (name))
