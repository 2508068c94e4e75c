#pragma once

#include "api/LocalUpload.h"
#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class FileChooser;
class OploStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// How the server lays out one tour's day sheets: the print and phone templates, the brand
// colour, the clock, the paper and the logo. Reads and saves the settings, and downloads a
// preview rendered with the chosen print template.
class TourPreferencesView : public QWidget {
    Q_OBJECT
public:
    TourPreferencesView(OploStore *store, const TolvanRecord &tour, QWidget *parent = nullptr);

    const JSONValue &data() const { return m_data; }
    const JSONValue &values() const { return m_values; }
    const std::optional<LocalUpload> &logo() const { return m_logo; }
    bool removeLogo() const { return m_removeLogo; }
    const std::optional<QString> &error() const { return m_error; }

    // A settings member as text ("" when missing or not text), and its edit.
    QString text(const QString &key) const;
    void setText(const QString &key, const QString &value);
    void setRemoveLogo(bool remove);
    // The template choices of one picker ("print" or "phone"): key and label, sorted by key.
    QList<std::pair<QString, QString>> templateChoices(const QString &format) const;
    // The preview's path for the chosen print template, or the message refusing it.
    struct PreviewPath {
        QString path;
        QString refusal;
    };
    PreviewPath previewPath() const;

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> preview();
    // Opens the file panel; its answer replaces the logo (a cancel clears it).
    void chooseLogo();
    // Tests script the file panel.
    void setFileChooser(std::shared_ptr<FileChooser> chooser);

signals:
    void loaded();
    void saved(bool ok);
    void previewFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString settingsPath() const;
    void take(const JSONValue &reply);
    void setError(const QString &message);
    void refresh();
    void run(QCoro::Task<> task);

    QPointer<OploStore> m_store;
    const TolvanRecord m_tour;
    JSONValue m_data;
    JSONValue m_values = JSONValue(JSONValue::Object{});
    std::optional<LocalUpload> m_logo;
    bool m_removeLogo = false;
    std::optional<QString> m_error;
    std::shared_ptr<FileChooser> m_chooser;

    QLabel *m_errorLabel;
    QComboBox *m_print;
    QComboBox *m_phone;
    QLineEdit *m_color;
    QComboBox *m_clock;
    QComboBox *m_paper;
    QLabel *m_logoName;
    QCheckBox *m_removeLogoBox;
};
