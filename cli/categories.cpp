#include "cli/categories.h"

namespace qlcli {

namespace {

const char kMediaPlayer[] = "MediaPlayer";
const char kErrorReporting[] = "Fehlerberichterstattung";
const char kMisc[] = "Diverse Einstellungen";
const char kIe6[] = "Internet Explorer 6";
const char kServices[] = "Dienste";
const char kMessenger[] = "Microsoft Messenger(MSN)";

struct Row {
    TweakId id;
    const char* category;
};

const Row kCategories[] = {
    {0, kMisc},         {1, kMediaPlayer},    {2, kMediaPlayer},    {3, kMediaPlayer},
    {4, kErrorReporting}, {5, kErrorReporting}, {6, kIe6},           {7, kIe6},
    {8, kIe6},          {9, kServices},       {10, kServices},      {11, kServices},
    {12, kServices},    {13, kMessenger},     {14, kMessenger},     {15, kMessenger},
    {16, kMisc},        {19, kMisc},          {21, kMisc},          {22, kMisc},
    {23, kMisc},        {24, kMisc},          {26, kMisc},          {27, kMisc},
};

}  // namespace

const char* CategoryOf(TweakId id) {
    for (const Row& r : kCategories) {
        if (r.id == id) return r.category;
    }
    return nullptr;
}

}  // namespace qlcli
