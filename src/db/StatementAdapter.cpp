#include "db/StatementAdapter.h"

namespace kestrix {

QString adaptStatement(const QString& jet) {
    QString out;
    out.reserve(jet.size() + 8);
    const qsizetype n = jet.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = jet[i];
        if (c == u'\'') {
            // A single-quoted literal, '' standing for one apostrophe.
            qsizetype j = i + 1;
            while (j < n) {
                if (jet[j] == u'\'') {
                    if (j + 1 < n && jet[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype end = j < n ? j + 1 : n;
            out.append(QStringView(jet).mid(i, end - i));
            i = end;
        } else if (c == u'[') {
            const qsizetype close = jet.indexOf(u']', i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            out.append(QStringView(jet).mid(i, end - i));
            i = end;
        } else if (c == u'"') {
            // A double-quoted literal, "" standing for one quote.
            QString text;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (jet[j] == u'"') {
                    if (j + 1 < n && jet[j + 1] == u'"') {
                        text.append(u'"');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                text.append(jet[j]);
                ++j;
            }
            if (!closed) {
                // Left as it stands so that the engine reports the unclosed literal.
                out.append(QStringView(jet).mid(i));
                break;
            }
            out.append(u'\'');
            out.append(text.replace(u'\'', QStringLiteral("''")));
            out.append(u'\'');
            i = j + 1;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

}  // namespace kestrix
