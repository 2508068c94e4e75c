#pragma once

#include <QLabel>

// A one-line plain-text label that gives way in a narrow layout: cut to its width with "…",
// the whole text then in its tooltip and accessible name. Its size hint asks for the whole
// text, half the screen at most; its minimum is a few letters.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    // The whole text (capped as every plain text is); what shows follows the width.
    void setWholeText(const QString &text);
    const QString &wholeText() const { return m_whole; }
    bool isCut() const { return m_cut; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();
    void measure();

    QString m_whole;
    int m_wholeWidth = 0; // measured once per text and font: layouts ask the hint often
    bool m_cut = false;
};
