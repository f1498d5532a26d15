#pragma once
// The column dialog (dialog 108 "Столбец Таблицы") as a model: what it shows, what it lets the user
// change and within which limits. CTblCol::EditParams fills it, has it run and takes the answer.
#include <string>

struct CColumnParams {
    // Shown and edited.
    std::string title;    // "Название:", at most 100 characters
    int dataWidth = 0;    // "Длина данных:"
    int decimals = 0;     // "Десятичных:"
    char separator = '.'; // "Разделитель Дес."; a blank for types other than N
    int alignment = 0; // the radios: 0 "По левому краю", 1 "По правому краю", 2 "Центрировать"
    bool wordWrap = false;  // "Переносить по словам"
    bool summed = false;    // "Поддержка Суммы"
    bool disabled = false;  // "Отключить"
    bool trimZeros = false; // "Не отображать нули"
    // Shown only.
    std::string expression; // "Имя:"
    std::string typeName; // "Строка", "Дата", "Логический", "Текст", "Число", "Любой"
    int columnNumber = 0; // "Номер в таблице:"
    // Limits and which controls can be used.
    int widthMin = 1, widthMax = 255;
    int decimalsMin = 0, decimalsMax = 0;
    bool widthEditable = false, decimalsEditable = false;
    bool sumEnabled = false, separatorEnabled = false, trimEnabled = false, wrapEnabled = false;
};
