#pragma once
// Names of the string-table ids (res/strings.txt) that the program raises or shows. The interpreter's error ids are
// also its error codes: a failed compile or run keeps one as the last error, and a built-in returns one to fail its
// call.

// Texts.
constexpr int kMsgEditForbidden = 500;    // "Корректировка запрещена"
constexpr int kStrFirstMonth = 501;       // "Январь" .. 512 "Декабрь"
constexpr int kStrFirstQuarter = 513;     // "I квартал" .. 516 "IV квартал"
constexpr int kMsgOpenFailed = 530;       // "Ошибка открытия файла (занят в сети?)"
constexpr int kMsgExpressionError = 531;  // "Ошибка в выражении:"
constexpr int kStrChooseValue = 532;      // "Выберите значение"
constexpr int kMsgNoVariableMemory = 533; // "Мало памяти для переменных!"
constexpr int kMsgSystemVariableName = 534; // "Существует Системная переменная с таким именем!"
constexpr int kStrRetry = 535;           // "Повторить"
constexpr int kStrCancel = 536;          // "Отменить"
constexpr int kMsgFileBusy = 537;        // "Файл %s '%s' (или его запись) занят в сети!"
constexpr int kMsgTableFull = 538;       // "В Таблице больше нет места!"
constexpr int kMsgNodeHasData = 539;     // "Раздел ' %s' содержит данные Удалять?"
constexpr int kMsgLogicalExpected = 540; // "Должно быть логическое выражение!"
constexpr int kMsgFileNotFound = 541;    // "Файл не найден! %s"
constexpr int kMsgFileExists = 542;      // "Файл %s Существует. Переписать?"
constexpr int kStrNoErrorText = 543;     // "Описание ошибки не найдено!"
constexpr int kMsgSecondCopy = 544; // "Вы пытаетесь запустить 2-ю копию программы?"
constexpr int kStrInstallKey = 601; // the key of the installation state
constexpr int kStrProfileKey = 700; // the key of the program's profile
constexpr int kStrReindexAfterError = 742; // "Переиндексация баз после ошибки ..."
constexpr int kStrUpdatingBases = 743;     // "Обновление Баз"
constexpr int kStrSearchKeyHint = 760;     // "<F10> - Поиск"
constexpr int kMsgDateOutOfRange = 780;    // "Дата не в диапазоне!"
constexpr int kMsgSetNormalDate = 784; // "Установите в компьютере нормальную дату!"
constexpr int kMsgAccessDenied = 787;  // "%s В доступе отказано! %s"
constexpr int kMsgCreateMissingFile = 788; // "Файл '%s' %s не найден. Создать?"
constexpr int kStrTradeProfileKey = 900;   // the key of the trade program's profile
constexpr int kStrTradeTitle = 901;        // "Ларимос"

// Errors of the interpreter and the built-ins.
constexpr int kErrUnpairedBrackets = 517; // "Непарные скобки!"
constexpr int kErrNumberTooBig = 518;     // "Слишком большое число!"
constexpr int kErrSyntax = 519;           // "Синтаксическая Ошибка!"
constexpr int kErrNoSuchTable = 520;      // "Имя Базы не найдено!"
constexpr int kErrNoSuchVariable = 522;   // "Переменная не существует!"
constexpr int kErrBadParameters = 523;    // "Ошибочные параметры!"
constexpr int kErrBadArguments = 524;     // "Ошибочные аргументы функции!"
constexpr int kErrUnknownSymbol = 527;    // "Непонятный Символ!"
constexpr int kErrStackOverflow = 545;    // "Стек переполнен! Зациклились?"
