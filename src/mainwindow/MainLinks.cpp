#include "mainwindow/MainLinks.h"

MainLinks& Links()
{
    static MainLinks links;
    return links;
}
