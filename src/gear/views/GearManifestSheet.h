#pragma once

class OploStore;
class QWidget;
class TolvanRecord;

// The content of the workspace's "Manifest" sheet: the tour manifest editor of the chosen
// date's tour.
QWidget *makeManifestContent(OploStore *store, const TolvanRecord &tour, QWidget *parent);
