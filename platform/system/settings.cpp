/*
 * Reads and writes text settings in INI stores: one per application in the user's scope, or a
 * single shared file once setSettingsFile has named one. Each call opens a fresh store, so a newly
 * set path takes effect on the next read or write.
 */
#include "platform/system/settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace sys {
namespace {
QString& overridePath()
{
    // Empty means no override; only setSettingsFile changes it.
    static QString path;
    return path;
}

std::unique_ptr<QSettings> store(const QString& application)
{
    if (!overridePath().isEmpty())
        return std::make_unique<QSettings>(overridePath(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ZAL"), application);
}
} // namespace

QString getSetting(const QString& application, const QString& section, const QString& key, const QString& defaultValue)
{
    auto s = store(application);
    // The shared file holds every application, so the application becomes the outer group: section
    // "S", key "K" of application "A" is "A/S/K" there, "S/K" in A's own store.
    const QString full = overridePath().isEmpty() ? section + QLatin1Char('/') + key
                                                  : application + QLatin1Char('/') + section + QLatin1Char('/') + key;
    return s->value(full, defaultValue).toString();
}

void saveSetting(const QString& application, const QString& section, const QString& key, const QString& value)
{
    auto s = store(application);
    const QString full = overridePath().isEmpty() ? section + QLatin1Char('/') + key
                                                  : application + QLatin1Char('/') + section + QLatin1Char('/') + key;
    s->setValue(full, value);
    // Written out before returning instead of waiting for the store's destruction.
    s->sync();
}

QString programSettings()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("ZAL") : name;
}

void setSettingsFile(const QString& path)
{
    overridePath() = path;
}

QString settingsFile()
{
    if (!overridePath().isEmpty())
        return overridePath();
    // Without an override, this names the file of the "ZAL EKO" application's own store.
    return store(QStringLiteral("ZAL EKO"))->fileName();
}
} // namespace sys
