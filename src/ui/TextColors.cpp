/*
 * Picks text and accent colours by measuring WCAG 2 contrast from sRGB luminance and, where a
 * colour falls short, moving it toward black or white until it clears the target on every fill it
 * will be drawn on. Each role function mixes palette colours into a starting tone and passes it
 * through readable() with the fills that role sits on. programPalette then writes some of these
 * results into a copy of a palette. There is no shared state: every result depends only on the
 * arguments and the palette's Active colours.
 */
#include "ui/TextColors.h"

#include "ui/Accent.h"

#include <algorithm>
#include <cmath>

namespace TextColors {

namespace {

// Antialiased strokes never quite reach their colour: computed colours aim a little higher.
constexpr double spare = 0.2;
// What a caption's strokes lose on top of that (11 px text measured 0.2-0.3 under its colour).
constexpr double captionSpare = 0.4;

double channel(double value)
{
    // Converts a 0..1 sRGB channel to linear light as WCAG 2 relative luminance does: values up to
    // 0.04045 lie on the linear segment, and larger ones follow the 2.4 power curve.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// Starts at 21, the largest ratio contrast() can give, so an empty fill list yields 21 and
// readable() accepts any colour unchanged.
double leastContrast(const QColor &color, std::initializer_list<QColor> fills)
{
    double least = 21;
    for (const QColor &fill : fills)
        least = std::min(least, contrast(color, fill));
    return least;
}

QColor window(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::Window);
}

QColor base(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::Base);
}

} // namespace

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The +0.05 keeps the ratio finite against black, and dividing the larger by the smaller makes
    // argument order irrelevant: white on black gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mix(const QColor &a, const QColor &b, double share)
{
    // The alphas of a and b are ignored and fromRgbF gives full alpha, so the mix is always
    // opaque.
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

QColor readable(const QColor &color, std::initializer_list<QColor> fills, double ratio)
{
    // With the default ratio the aim is 4.7, and for boundaryContrast it is 3.2. Alpha is forced
    // to 255 because contrast is only defined here for opaque colours.
    const double aim = ratio + spare;
    QColor opaque = color;
    opaque.setAlpha(255);
    if (leastContrast(opaque, fills) >= aim)
        return opaque;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // Whichever extreme leaves more contrast on the worst fill wins, and a tie goes to black.
    const QColor toward =
        leastContrast(black, fills) >= leastContrast(white, fills) ? black : white;
    // Fifty steps of 2 % each. Step 50 mixes fully and gives `toward` itself, so the final return
    // is reached only when even pure black or white misses the aim, and it is returned anyway.
    for (int step = 1; step <= 50; ++step) {
        const QColor shade = mix(opaque, toward, step / 50.0);
        if (leastContrast(shade, fills) >= aim)
            return shade;
    }
    return toward;
}

QColor dimmed(const QColor &text, const QColor &fill)
{
    // The text is moved 45 % of the way to the fill and then pushed back out only as far as
    // readable() needs.
    return readable(mix(text, fill, 0.45), {fill});
}

QColor onAccent()
{
    // A dark warm grey: 5.4:1 on the accent.
    return QColor(20, 12, 8);
}

QColor accentText(const QPalette &palette)
{
    return readable(tolvanOrange(), {window(palette), base(palette)});
}

QColor secondary(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    // Checked against all four fills it may lie on, so one colour serves pages, fields and tiles
    // at rest or pressed.
    return readable(mix(text, window(palette), 0.45),
                    {window(palette), base(palette), tile(palette, false), tile(palette, true)});
}

QColor secondaryOn(const QPalette &palette, const QColor &fill)
{
    return readable(secondary(palette), {fill});
}

QColor tile(const QPalette &palette, bool pressed)
{
    // The window colour moved 7 % toward the text colour at rest and 12 % when pressed; no
    // readable() pass is applied because this is a fill, not text.
    return mix(window(palette), palette.color(QPalette::Active, QPalette::WindowText),
               pressed ? 0.12 : 0.07);
}

QColor disabledValue(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor field = palette.color(QPalette::Disabled, QPalette::Base);
    // The text is mixed 40 % toward the disabled field colour, then kept readable on that field
    // and on the page.
    return readable(mix(text, field, 0.4), {field, window(palette), base(palette)});
}

QColor focusRing(const QColor &fill)
{
    return readable(tolvanOrange(), {fill}, boundaryContrast);
}

QColor placeholder(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    return readable(mix(text, base(palette), 0.5), {base(palette), window(palette)});
}

QColor success(const QPalette &palette)
{
    return readable(QColor(0x2e, 0x9d, 0x4a), {window(palette), base(palette)});
}

QColor warning(const QPalette &palette)
{
    return readable(QColor(0xc9, 0x6a, 0x00), {window(palette), base(palette)});
}

QColor error(const QPalette &palette)
{
    return readable(QColor(0xd7, 0x26, 0x1e), {window(palette), base(palette)});
}

RowInk row(const QPalette &palette, bool selected, QPalette::ColorGroup group)
{
    const QColor fill = palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
    // `group` chooses both the fill and the title's colour. The caption aims at 4.5 + 0.4, plus
    // the 0.2 spare inside readable(), which gives 5.1.
    const QColor title = readable(
        palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text), {fill});
    // The second line is a caption: its thin strokes reach their colour in few pixels, so it
    // aims higher than larger text does.
    return {title, readable(mix(title, fill, 0.45), {fill}, minimumContrast + captionSpare)};
}

QPalette programPalette(const QPalette &base)
{
    // This is a copy, so `base` is untouched and link and hint are computed from the incoming
    // palette's Active colours.
    QPalette palette = base;
    const QColor link = accentText(base);
    const QColor hint = placeholder(base);
    // The selection and placeholder are set only for Active and Inactive; the Disabled group keeps
    // the base palette's selection.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, tolvanOrange());
        palette.setColor(group, QPalette::HighlightedText, onAccent());
        palette.setColor(group, QPalette::PlaceholderText, hint);
    }
    // A disabled field still shows its value: it reads (dimmed) rather than fading away.
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledValue(base));
    // Links are set in all three groups, so a disabled link keeps the accent-derived colour.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Link, link);
        palette.setColor(group, QPalette::LinkVisited, link);
    }
    return palette;
}

} // namespace TextColors
