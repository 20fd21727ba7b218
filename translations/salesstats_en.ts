<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_TW">
<context>
    <name>calendar</name>
    <message>
        <source>公司行事曆 FCMSDT 沒有涵蓋今天 %1 的週</source>
        <translation>The company calendar FCMSDT has no week that covers today, %1</translation>
    </message>
    <message>
        <source>公司行事曆 FCMSDT 涵蓋今天 %1 的週沒有週次（DT002 是 Null）</source>
        <translation>The week of the company calendar FCMSDT that covers today, %1, has no number (DT002 is Null)</translation>
    </message>
    <message>
        <source>公司行事曆 FCMSDT 涵蓋今天 %1 的週次 DT002 是「%2」，不是 1 到 %3 的整數</source>
        <translation>The week number DT002 of the company calendar FCMSDT for today, %1, is &quot;%2&quot;, not a whole number from 1 to %3</translation>
    </message>
    <message>
        <source>第 %1 週只計 %2 ~ %3</source>
        <translation>week %1 counts only %2 ~ %3</translation>
    </message>
</context>
<context>
    <name>gui::AttainmentWindow</name>
    <message>
        <source>年度數字的計算日</source>
        <translation>the day the year figures were computed</translation>
    </message>
    <message>
        <source>今日：年度數字沒有日期</source>
        <translation>today: the year figures carry no date</translation>
    </message>
    <message>
        <source>
本年度尚無年數量，請先執行年度統計作業</source>
        <translation>
No year quantities yet for this year: run the year jobs first</translation>
    </message>
    <message>
        <source>儲存圖表…</source>
        <translation>Save chart…</translation>
    </message>
    <message>
        <source>業務代號</source>
        <translation>Salesperson</translation>
    </message>
    <message>
        <source>業務名稱</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>年目標值</source>
        <translation>Annual target</translation>
    </message>
    <message>
        <source>年數量</source>
        <translation>Year quantity</translation>
    </message>
    <message>
        <source>進度</source>
        <translation>Pace</translation>
    </message>
    <message>
        <source>進度目標（至今應達）</source>
        <translation>Pace target (due to date)</translation>
    </message>
    <message>
        <source>年數量－達標進度</source>
        <translation>Year quantity, on pace</translation>
    </message>
    <message>
        <source>年數量－落後</source>
        <translation>Year quantity, behind</translation>
    </message>
    <message>
        <source>公司 %1&#x3000;%2 年&#x3000;年目標值、進度目標與年數量&#x3000;%3</source>
        <translation>Company %1   %2   annual target, pace target and year quantity   %3</translation>
    </message>
    <message>
        <source>數字日期 %1</source>
        <translation>figures of %1</translation>
    </message>
    <message>
        <source>數字日期不明</source>
        <translation>figures undated</translation>
    </message>
    <message>
        <source>：無目標</source>
        <translation>: no targets</translation>
    </message>
    <message>
        <source>圖中是表格前 %1 位（共 %2 位有目標）；排序表格可改畫其他業務</source>
        <translation>The chart shows the first %1 rows of the table (%2 have a target); sort the table to chart others</translation>
    </message>
    <message>
        <source>%1：年目標值 %2&#x3000;年數量 %3&#x3000;達成率 %4&#x3000;進度 %5</source>
        <translation>%1: annual target %2   year quantity %3   attainment %4   pace %5</translation>
    </message>
    <message>
        <source>%1_達成率.png</source>
        <translation>%1_attainment.png</translation>
    </message>
    <message>
        <source>儲存圖表</source>
        <translation>Save chart</translation>
    </message>
    <message>
        <source>業績達成率 – %1</source>
        <translation>Attainment – %1</translation>
    </message>
    <message>
        <source>%1
%2 年已過 %3 / %4 天，計至 %5（%6）；進度依%7</source>
        <translation>%1
%3 of %4 days of %2 elapsed, counted to %5 (%6); pace by %7</translation>
    </message>
    <message>
        <source>進度目標（至今）</source>
        <translation>Pace target to date</translation>
    </message>
    <message>
        <source>比進度少</source>
        <translation>Short of pace</translation>
    </message>
    <message>
        <source>進度依據</source>
        <translation>Pace by</translation>
    </message>
    <message>
        <source>&#x3000;進度目標（至今）%1</source>
        <translation>   pace target to date %1</translation>
    </message>
    <message>
        <source>&#x3000;比進度少 %1</source>
        <translation>   short of pace by %1</translation>
    </message>
</context>
<context>
    <name>gui::ExportPrompt</name>
    <message>
        <source>匯出 Excel</source>
        <translation>Export to Excel</translation>
    </message>
    <message>
        <source>匯出 PDF</source>
        <translation>Export to PDF</translation>
    </message>
    <message>
        <source>匯出 CSV</source>
        <translation>Export to CSV</translation>
    </message>
</context>
<context>
    <name>gui::MainWindow</name>
    <message>
        <source>執行清單中全部的統計作業</source>
        <translation>Run every listed statistics job</translation>
    </message>
    <message>
        <source>查詢業務銷售統計表</source>
        <translation>Fill the sales summary grid</translation>
    </message>
    <message>
        <source>停止批次與執行中的作業，該作業不儲存</source>
        <translation>Stop the batch and the running job, which stores nothing</translation>
    </message>
    <message>
        <source>狀態</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>已儲存：%1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>正在執行 %1（清單 %2 / %3 已完成）</source>
        <translation>Running %1 (%2 of %3 done)</translation>
    </message>
    <message>
        <source>批次中斷</source>
        <translation>Batch broken off</translation>
    </message>
    <message>
        <source>批次已停止</source>
        <translation>Batch stopped</translation>
    </message>
    <message>
        <source>批次完成</source>
        <translation>Batch done</translation>
    </message>
    <message>
        <source>%1：%2 個作業已儲存，%3 個失敗</source>
        <translation>%1: %2 jobs stored, %3 failed</translation>
    </message>
    <message>
        <source>；%1 已中止，未儲存</source>
        <translation>; %1 stopped, nothing stored</translation>
    </message>
    <message>
        <source>&#x3000;表格仍是批次前的數字；匯出、列印、達成率與趨勢會先重新查詢</source>
        <translation>   The grid still shows the figures from before the batch; export, print, attainment and trend read them again first</translation>
    </message>
    <message>
        <source>批次執行中。要停止批次並關閉嗎？執行中的作業不會儲存。</source>
        <translation>The batch is running. Stop it and close? The running job stores nothing.</translation>
    </message>
    <message>
        <source>停止批次</source>
        <translation>Stop the batch</translation>
    </message>
    <message>
        <source>無法讀取期間狀態：%1</source>
        <translation>The period&apos;s state cannot be read: %1</translation>
    </message>
    <message>
        <source>另一個批次正在執行：%1。請等它結束再執行。</source>
        <translation>Another batch is running: %1. Wait for it to end, then run again.</translation>
    </message>
    <message>
        <source>批次</source>
        <translation>Batch</translation>
    </message>
    <message>
        <source>批次未執行：另一個批次正在執行（%1）</source>
        <translation>The batch did not run: another batch is running (%1)</translation>
    </message>
    <message>
        <source>%1 等候按下確定（清單 %2 / %3 已完成）</source>
        <translation>%1 waits for OK (%2 of %3 in the list done)</translation>
    </message>
    <message>
        <source>正在停止 %1…</source>
        <translation>Stopping %1…</translation>
    </message>
    <message>
        <source>正在停止批次…</source>
        <translation>Stopping the batch…</translation>
    </message>
    <message numerus="yes">
        <source>已送到 %1：%n 頁</source>
        <translation>
            <numerusform>Sent to %1: %n page</numerusform>
            <numerusform>Sent to %1: %n pages</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已匯入 %n 筆目標（%1 年）</source>
        <translation>
            <numerusform>Imported %n target row (%1)</numerusform>
            <numerusform>Imported %n target rows (%1)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>gui::OrdersWindow</name>
    <message numerus="yes">
        <source>合計&#x3000;%n 筆&#x3000;數量 %1&#x3000;金額 %2</source>
        <translation>
            <numerusform>Total   %n order   quantity %1   amount %2</numerusform>
            <numerusform>Total   %n orders   quantity %1   amount %2</numerusform>
        </translation>
    </message>
    <message>
        <source>匯出 Excel…</source>
        <translation>Export to Excel…</translation>
    </message>
    <message>
        <source>匯出 CSV…</source>
        <translation>Export to CSV…</translation>
    </message>
</context>
<context>
    <name>gui::SummaryActions</name>
    <message>
        <source>匯出 Excel…</source>
        <translation>Export to Excel…</translation>
    </message>
    <message>
        <source>匯出 CSV…</source>
        <translation>Export to CSV…</translation>
    </message>
    <message>
        <source>匯出 PDF…</source>
        <translation>Export to PDF…</translation>
    </message>
    <message>
        <source>列印…</source>
        <translation>Print…</translation>
    </message>
    <message>
        <source>預覽列印…</source>
        <translation>Print preview…</translation>
    </message>
    <message>
        <source>達成率…</source>
        <translation>Attainment…</translation>
    </message>
    <message>
        <source>銷售趨勢…</source>
        <translation>Trend…</translation>
    </message>
    <message>
        <source>匯出與報表</source>
        <translation>Export and reports</translation>
    </message>
    <message>
        <source>匯入目標…</source>
        <translation>Import targets…</translation>
    </message>
    <message>
        <source>目標範本…</source>
        <translation>Targets template…</translation>
    </message>
    <message>
        <source>匯出、列印、達成率、銷售趨勢與目標</source>
        <translation>Export, print, attainment, the sales trend and targets</translation>
    </message>
    <message>
        <source>業績達成率</source>
        <translation>Attainment</translation>
    </message>
    <message>
        <source>匯入目標</source>
        <translation>Import targets</translation>
    </message>
    <message>
        <source>目標檔 (*.xlsx *.csv)</source>
        <translation>Target files (*.xlsx *.csv)</translation>
    </message>
    <message>
        <source>目標範本</source>
        <translation>Targets template</translation>
    </message>
    <message>
        <source>業績達成率</source>
        <translation>Attainment</translation>
    </message>
</context>
<context>
    <name>gui::SummaryPrint</name>
    <message>
        <source>預覽列印 – %1</source>
        <translation>Print preview – %1</translation>
    </message>
    <message>
        <source>業務銷售統計表&#x3000;%1&#x3000;列印於 %2</source>
        <translation>Sales statistics   %1   printed %2</translation>
    </message>
</context>
<context>
    <name>gui::TargetsImportWindow</name>
    <message>
        <source>匯入目標</source>
        <translation>Import targets</translation>
    </message>
    <message numerus="yes">
        <source>%1
%n 個錯誤，不會匯入任何目標；請修正檔案後再匯入。</source>
        <translation>
            <numerusform>%1
%n fault: no target is imported; correct the file and import it again.</numerusform>
            <numerusform>%1
%n faults: no target is imported; correct the file and import it again.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1
%2 年：將匯入 %n 筆目標。</source>
        <translation>
            <numerusform>%1
%2: %n target row will be imported.</numerusform>
            <numerusform>%1
%2: %n target rows will be imported.</numerusform>
        </translation>
    </message>
    <message>
        <source>錯誤（工作表、列、欄）</source>
        <translation>Fault (sheet, row, column)</translation>
    </message>
    <message>
        <source>業務員代號</source>
        <translation>Salesperson code</translation>
    </message>
    <message>
        <source>業務員名稱</source>
        <translation>Salesperson name</translation>
    </message>
    <message>
        <source>項目</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>月份</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>年度</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>目標</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>%1 月</source>
        <translation>Month %1</translation>
    </message>
    <message>
        <source>全年</source>
        <translation>Whole year</translation>
    </message>
    <message>
        <source>匯入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>gui::TotalsLine</name>
    <message>
        <source>合計</source>
        <translation>Total</translation>
    </message>
</context>
<context>
    <name>gui::TrendWindow</name>
    <message>
        <source>銷售趨勢 – %1</source>
        <translation>Trend – %1</translation>
    </message>
    <message>
        <source>統計項目</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>%1 週</source>
        <translation>%1 weeks</translation>
    </message>
    <message>
        <source>%1 個月</source>
        <translation>%1 months</translation>
    </message>
    <message>
        <source>期間</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>篩選業務（代號或名稱）</source>
        <translation>Filter salespeople (code or name)</translation>
    </message>
    <message>
        <source>篩選業務</source>
        <translation>Filter salespeople</translation>
    </message>
    <message>
        <source>匯出 Excel…</source>
        <translation>Export to Excel…</translation>
    </message>
    <message>
        <source>匯出 CSV…</source>
        <translation>Export to CSV…</translation>
    </message>
    <message>
        <source>項目</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>等候「%1」完成…</source>
        <translation>Waiting for &quot;%1&quot; to finish…</translation>
    </message>
    <message>
        <source>&#x3000;查無此資料</source>
        <translation>   no orders</translation>
    </message>
    <message>
        <source>業務（左軸）</source>
        <translation>Salespeople (left axis)</translation>
    </message>
    <message>
        <source>合計（右軸）</source>
        <translation>Total (right axis)</translation>
    </message>
    <message>
        <source>圖中是本期最高的 %1 位；選取表格的列可改畫所選的業務</source>
        <translation>The chart shows the %1 highest of the chosen period; select rows in the table to chart those</translation>
    </message>
    <message>
        <source>圖中只畫所選的前 %1 位（共選 %2 位）</source>
        <translation>The chart shows the first %1 of the %2 selected</translation>
    </message>
    <message>
        <source>篩選小計</source>
        <translation>Filtered subtotal</translation>
    </message>
    <message>
        <source>全體合計</source>
        <translation>Team total</translation>
    </message>
    <message>
        <source>小計與合計（右軸）</source>
        <translation>Subtotal and total (right axis)</translation>
    </message>
    <message>
        <source>%1&#x3000;%2：%3</source>
        <translation>%1, %2: %3</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>目標（%1）</source>
        <translation>Target (%1)</translation>
    </message>
    <message>
        <source>團隊目標</source>
        <translation>Team target</translation>
    </message>
</context>
<context>
    <name>platform::QtDialogs</name>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>report</name>
    <message>
        <source>落後</source>
        <translation>behind</translation>
    </message>
    <message>
        <source>達標進度</source>
        <translation>on pace</translation>
    </message>
    <message>
        <source>尚無年度數字</source>
        <translation>no year figures yet</translation>
    </message>
    <message>
        <source>無目標</source>
        <translation>no target</translation>
    </message>
    <message>
        <source>團隊合計</source>
        <translation>Team total</translation>
    </message>
    <message>
        <source>%1年第%2週</source>
        <translation>Week %2 of %1</translation>
    </message>
    <message>
        <source>%1年%2月</source>
        <translation>%1-%2</translation>
    </message>
    <message>
        <source>%1年</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>每週銷售數量</source>
        <translation>weekly sales quantity</translation>
    </message>
    <message>
        <source>每週銷售金額（單別 2221、222U）</source>
        <translation>weekly sales amount (order types 2221, 222U)</translation>
    </message>
    <message>
        <source>每週銷售金額</source>
        <translation>weekly sales amount</translation>
    </message>
    <message>
        <source>每月銷售數量</source>
        <translation>monthly sales quantity</translation>
    </message>
    <message>
        <source>每月銷售金額（單別 2221、222U）</source>
        <translation>monthly sales amount (order types 2221, 222U)</translation>
    </message>
    <message>
        <source>每月銷售金額</source>
        <translation>monthly sales amount</translation>
    </message>
    <message>
        <source>全年銷售數量</source>
        <translation>yearly sales quantity</translation>
    </message>
    <message>
        <source>全年銷售金額（單別 2221、222U）</source>
        <translation>yearly sales amount (order types 2221, 222U)</translation>
    </message>
    <message>
        <source>全年銷售金額</source>
        <translation>yearly sales amount</translation>
    </message>
    <message>
        <source>（至%1/%2）</source>
        <translation> (to %1/%2)</translation>
    </message>
    <message>
        <source>訂單明細&#x3000;%1&#x3000;%2&#x3000;%3</source>
        <translation>Orders   %1   %2   %3</translation>
    </message>
    <message>
        <source>單別</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>單號</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>業務代號</source>
        <translation>Salesperson</translation>
    </message>
    <message>
        <source>數量</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>金額</source>
        <translation>Amount</translation>
    </message>
    <message numerus="yes">
        <source>%n 筆</source>
        <translation>
            <numerusform>%n order</numerusform>
            <numerusform>%n orders</numerusform>
        </translation>
    </message>
    <message>
        <source>第%1週&lt;br&gt;%2年</source>
        <translation>Week %1&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>%1月&lt;br&gt;%2年</source>
        <translation>Month %1&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>篩選的 %1 位</source>
        <translation>the %1 shown</translation>
    </message>
    <message>
        <source>全體業務</source>
        <translation>whole team</translation>
    </message>
    <message>
        <source>業務名稱</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>（至%1）</source>
        <translation> (to %1)</translation>
    </message>
    <message>
        <source>去年同期 %1</source>
        <translation>Year ago %1</translation>
    </message>
    <message>
        <source>增減%</source>
        <translation>Change %</translation>
    </message>
    <message>
        <source>週趨勢</source>
        <translation>Weekly trend</translation>
    </message>
    <message>
        <source>月趨勢</source>
        <translation>Monthly trend</translation>
    </message>
    <message>
        <source>公司 %1&#x3000;%2</source>
        <translation>Company %1   %2</translation>
    </message>
    <message>
        <source>資料日期 %1</source>
        <translation>Figures as of %1</translation>
    </message>
    <message>
        <source>全部 %1 位</source>
        <translation>All %1 salespeople</translation>
    </message>
    <message>
        <source>篩選「%1」：%2 位</source>
        <translation>Filter &quot;%1&quot;: %2 salespeople</translation>
    </message>
    <message>
        <source>，依業務代號排序</source>
        <translation>, by code</translation>
    </message>
    <message>
        <source>，依「%1」%2排序</source>
        <translation>, by &quot;%1&quot; %2</translation>
    </message>
    <message>
        <source>由大到小</source>
        <translation>largest first</translation>
    </message>
    <message>
        <source>由小到大</source>
        <translation>smallest first</translation>
    </message>
    <message>
        <source>金額（單別 2221、222U）</source>
        <translation>Amount (order types 2221, 222U)</translation>
    </message>
    <message>
        <source>銷售趨勢_%1_%2%3_%4</source>
        <translation>Trend_%1_%2%3_%4</translation>
    </message>
    <message>
        <source>週</source>
        <translation>weeks</translation>
    </message>
    <message>
        <source>個月</source>
        <translation>months</translation>
    </message>
    <message>
        <source>本期只計到 %1</source>
        <translation>The chosen period is counted to %1</translation>
    </message>
    <message>
        <source>；去年同期也只比較相同天數（%1 ~ %2）</source>
        <translation>; the year-ago figure counts the same days (%1 ~ %2)</translation>
    </message>
    <message>
        <source>%1&#x3000;%2 週&#x3000;%3 ~ %4（對照去年同期 %5）</source>
        <translation>%1   %2 weeks   %3 ~ %4 (against %5)</translation>
    </message>
    <message>
        <source>%1&#x3000;%2 個月&#x3000;%3 ~ %4（對照去年同期 %5）</source>
        <translation>%1   %2 months   %3 ~ %4 (against %5)</translation>
    </message>
    <message>
        <source>公司 %1&#x3000;%2 年 %3 月&#x3000;第 %4 週</source>
        <translation>Company %1   %2-%3   week %4</translation>
    </message>
    <message>
        <source>業務銷售統計_%1.xlsx</source>
        <translation>Sales summary_%1.xlsx</translation>
    </message>
    <message>
        <source>業務銷售統計&#x3000;%1</source>
        <translation>Sales summary   %1</translation>
    </message>
    <message>
        <source>沒有年目標值</source>
        <translation>No annual targets</translation>
    </message>
    <message>
        <source>團隊 %1，%2</source>
        <translation>Team %1, %2</translation>
    </message>
    <message>
        <source>%1，比進度少 %2</source>
        <translation>%1, %2 short of the pace</translation>
    </message>
    <message>
        <source>……另有 %1 位</source>
        <translation>… and %1 more</translation>
    </message>
    <message>
        <source>與去年同期相比變化最大（%1，%2 對 %3）</source>
        <translation>Largest changes against a year earlier (%1, %2 against %3)</translation>
    </message>
    <message>
        <source>年度達成率</source>
        <translation>Attainment this year</translation>
    </message>
    <message>
        <source>落後進度的業務（%1 位）</source>
        <translation>Behind the pace (%1)</translation>
    </message>
    <message>
        <source>附件是本期的業務銷售統計表（Excel）。</source>
        <translation>The sales summary of the period is attached (Excel).</translation>
    </message>
    <message>
        <source>沒有</source>
        <translation>none</translation>
    </message>
    <message>
        <source>達成率（捨去至 0.1 %）</source>
        <translation>Attainment (rounded down to 0.1 %)</translation>
    </message>
    <message>
        <source>%1：有</source>
        <translation>%1: present</translation>
    </message>
    <message>
        <source>%1：無</source>
        <translation>%1: none</translation>
    </message>
    <message>
        <source>已計算：%1</source>
        <translation>Computed: %1</translation>
    </message>
    <message>
        <source>尚未計算：%1</source>
        <translation>Not yet computed: %1</translation>
    </message>
    <message>
        <source>%1（作業 %2，%3 列）</source>
        <translation>%1 (job %2, %3 rows)</translation>
    </message>
    <message>
        <source>時間晚於伺服器現在而未採用：%1</source>
        <translation>Stamped later than the server&apos;s present time and not used: %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>&#x3000;</source>
        <translation>   </translation>
    </message>
    <message>
        <source>月目標</source>
        <translation>monthly targets</translation>
    </message>
    <message>
        <source>季節比例</source>
        <translation>seasonal shares</translation>
    </message>
    <message>
        <source>平均分配</source>
        <translation>even by days</translation>
    </message>
    <message>
        <source>%1 月目標 × %2 / %3 天</source>
        <translation>month %1 target × %2 / %3 days</translation>
    </message>
    <message>
        <source>1 月目標 + </source>
        <translation>month 1 target + </translation>
    </message>
    <message>
        <source>1–%1 月目標 + </source>
        <translation>months 1–%1 targets + </translation>
    </message>
    <message>
        <source>月目標：進度目標 = %1%2</source>
        <translation>Monthly targets: pace target = %1%2</translation>
    </message>
    <message>
        <source>季節比例：進度目標 = 年目標值 × %1（各月比例計至 %2 月 %3 / %4 天，捨去至 0.1 %）</source>
        <translation>Seasonal shares: pace target = annual target × %1 (month shares to month %2, %3 / %4 days; rounded down to 0.1 %)</translation>
    </message>
    <message>
        <source>平均分配：進度目標 = 年目標值 × %1 / %2 天</source>
        <translation>Even by days: pace target = annual target × %1 / %2 days</translation>
    </message>
    <message>
        <source>達標進度：全年目標的 %1（計至 %2），進度依%3</source>
        <translation>On pace means %1 of the year&apos;s target (counted to %2), pace by %3</translation>
    </message>
</context>
<context>
    <name>session::BatchHolder</name>
    <message>
        <source>視窗</source>
        <translation>the window</translation>
    </message>
    <message>
        <source>命令列</source>
        <translation>the command line</translation>
    </message>
    <message>
        <source>瀏覽器</source>
        <translation>a browser</translation>
    </message>
    <message>
        <source>另一個連線</source>
        <translation>another connection</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>，在 %1</source>
        <translation>, on %1</translation>
    </message>
    <message>
        <source>，自 %1 起</source>
        <translation>, since %1</translation>
    </message>
    <message>
        <source>另一個連線（資料庫不告訴這個登入是誰）</source>
        <translation>another connection (the database does not tell this login whose)</translation>
    </message>
</context>
<context>
    <name>statistics</name>
    <message>
        <source>COPTC 訂單 %1-%2 沒有日期（TC003 是 Null）</source>
        <translation>Order %1-%2 in COPTC has no date (TC003 is Null)</translation>
    </message>
    <message>
        <source>COPTC 訂單 %1-%2 的日期（TC003）「%3」不是日期</source>
        <translation>The date (TC003) of order %1-%2 in COPTC, &quot;%3&quot;, is no date</translation>
    </message>
    <message>
        <source>，另有 %1 張訂單的日期也不是</source>
        <translation>, nor are the dates of %1 more orders</translation>
    </message>
</context>
<context>
    <name>web</name>
    <message>
        <source>業務銷售統計</source>
        <translation>Sales statistics</translation>
    </message>
    <message>
        <source>頁面</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>銷售統計表</source>
        <translation>Sales summary</translation>
    </message>
    <message>
        <source>銷售趨勢</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>業績達成率</source>
        <translation>Attainment</translation>
    </message>
    <message>
        <source>%1（公司 %2）</source>
        <translation>%1 (company %2)</translation>
    </message>
    <message>
        <source>登出</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>年份須是 1 到 9999 的數字。</source>
        <translation>The year must be a number from 1 to 9999.</translation>
    </message>
    <message>
        <source>月份須是 1 到 12 的數字。</source>
        <translation>The month must be a number from 1 to 12.</translation>
    </message>
    <message>
        <source>週數須是 1 到 53 的數字。</source>
        <translation>The week must be a number from 1 to 53.</translation>
    </message>
    <message>
        <source>%1（%2 ~ %3）</source>
        <translation>%1 (%2 ~ %3)</translation>
    </message>
    <message>
        <source>年</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>月</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>週</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>查詢</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>登入</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>這個示範網站以一次性的登入連結登入：請開啟啟動網站時印出的連結。</source>
        <translation>This demo site signs in through a one-time link: open the link printed where the site was started.</translation>
    </message>
    <message>
        <source>SQL Server 登入名稱</source>
        <translation>SQL Server login</translation>
    </message>
    <message>
        <source>密碼</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>以您自己的 SQL Server 登入：資料庫決定您能看到與執行什麼。</source>
        <translation>Sign in with your own SQL Server login: the database decides what you may see and run.</translation>
    </message>
    <message>
        <source>業務銷售統計表</source>
        <translation>Sales summary</translation>
    </message>
    <message>
        <source>無法讀取期間狀態：%1</source>
        <translation>The period&apos;s state cannot be read: %1</translation>
    </message>
    <message>
        <source>%1 的訂單明細</source>
        <translation>Orders of %1</translation>
    </message>
    <message>
        <source>下載 Excel</source>
        <translation>Download Excel</translation>
    </message>
    <message>
        <source>下載 CSV</source>
        <translation>Download CSV</translation>
    </message>
    <message>
        <source>%1 週</source>
        <translation>%1 weeks</translation>
    </message>
    <message>
        <source>%1 個月</source>
        <translation>%1 months</translation>
    </message>
    <message>
        <source>沒有這種數字可看。</source>
        <translation>There is no such measure.</translation>
    </message>
    <message>
        <source>沒有這種期間長度可看。</source>
        <translation>There is no such range.</translation>
    </message>
    <message>
        <source>期間</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>數字</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>篩選代號或名稱</source>
        <translation>Filter by code or name</translation>
    </message>
    <message>
        <source>篩選的 %1 位小計</source>
        <translation>Subtotal of the %1 shown</translation>
    </message>
    <message>
        <source>最後一期只計到 %1</source>
        <translation>The last period is counted to %1</translation>
    </message>
    <message>
        <source>進度計到 %1：全年 %2 天已過 %3 天（%4 %）</source>
        <translation>Pace counted to %1: %3 of the year&apos;s %2 days elapsed (%4 %)</translation>
    </message>
    <message>
        <source>年數量對年目標值</source>
        <translation>Year quantity against the annual target</translation>
    </message>
    <message>
        <source>業務代號</source>
        <translation>Salesperson</translation>
    </message>
    <message>
        <source>業務名稱</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>年目標值</source>
        <translation>Annual target</translation>
    </message>
    <message>
        <source>年數量</source>
        <translation>Year quantity</translation>
    </message>
    <message>
        <source>進度</source>
        <translation>Pace</translation>
    </message>
    <message>
        <source>達成率 (%)</source>
        <translation>Attainment (%)</translation>
    </message>
    <message>
        <source>應有進度 (%)</source>
        <translation>Pace due (%)</translation>
    </message>
    <message>
        <source>達成率與應有進度</source>
        <translation>Attainment and the pace due</translation>
    </message>
    <message>
        <source>這一年沒有人有年目標值。</source>
        <translation>Nobody has an annual target for this year.</translation>
    </message>
    <message>
        <source>訂單明細</source>
        <translation>Orders</translation>
    </message>
    <message>
        <source>回銷售統計表</source>
        <translation>Back to the sales summary</translation>
    </message>
    <message>
        <source>等候中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>執行中…</source>
        <translation>Running…</translation>
    </message>
    <message>
        <source>已儲存</source>
        <translation>Stored</translation>
    </message>
    <message>
        <source>失敗，未儲存</source>
        <translation>Failed, not stored</translation>
    </message>
    <message>
        <source>已中止，未儲存</source>
        <translation>Stopped, not stored</translation>
    </message>
    <message>
        <source>未執行</source>
        <translation>Not run</translation>
    </message>
    <message>
        <source>作業</source>
        <translation>Job</translation>
    </message>
    <message>
        <source>整個清單（%1 個作業）</source>
        <translation>The whole list (%1 jobs)</translation>
    </message>
    <message>
        <source>執行統計作業</source>
        <translation>Run the statistics jobs</translation>
    </message>
    <message>
        <source>選擇期間與作業；下一步會列出要執行的作業，確認後才執行。</source>
        <translation>Choose the period and the jobs; the next step lists the jobs to run, and they run only once you confirm.</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>確認執行統計作業</source>
        <translation>Confirm the statistics jobs</translation>
    </message>
    <message>
        <source>以下作業將依序為 %1 年 %2 月第 %3 週執行，每個作業各自儲存其統計資料與執行記錄：</source>
        <translation>These jobs will run in this order for week %3 of month %2, %1, each storing its figures and its run record on its own:</translation>
    </message>
    <message>
        <source>執行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>統計作業進度</source>
        <translation>Progress of the statistics jobs</translation>
    </message>
    <message>
        <source>狀態</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>說明</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>新增 %1 筆</source>
        <translation>%1 rows added</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止會結束執行中的作業，該作業不儲存；之後的作業不執行。</source>
        <translation>Stop ends the running job, which stores nothing; the jobs after it do not run.</translation>
    </message>
    <message>
        <source>進度依%1</source>
        <translation>Pace by %1</translation>
    </message>
</context>
<context>
    <name>web::Site</name>
    <message>
        <source>找不到這一頁</source>
        <translation>No such page</translation>
    </message>
    <message>
        <source>網址沒有對應的頁面。</source>
        <translation>The address names no page of this site.</translation>
    </message>
    <message>
        <source>回銷售統計表</source>
        <translation>Back to the sales summary</translation>
    </message>
    <message>
        <source>登入</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>登入表單已過期，請再試一次。</source>
        <translation>The sign-in form has expired; please try again.</translation>
    </message>
    <message>
        <source>登入名稱或密碼不正確。</source>
        <translation>The login or the password is not right.</translation>
    </message>
    <message>
        <source>登入的人太多，請稍後再試。</source>
        <translation>Too many people are signing in; please try again in a moment.</translation>
    </message>
    <message>
        <source>這個登入連結已用過或不正確。</source>
        <translation>This sign-in link has been used or is not right.</translation>
    </message>
    <message>
        <source>網站忙碌</source>
        <translation>The site is busy</translation>
    </message>
    <message>
        <source>同時登入的人數已達上限，請稍後再試，或請其他人先登出。</source>
        <translation>As many people are signed in as the site allows; try again later, or ask someone to sign out.</translation>
    </message>
    <message>
        <source>再試一次</source>
        <translation>Try again</translation>
    </message>
    <message>
        <source>示範使用者</source>
        <translation>Demo user</translation>
    </message>
    <message>
        <source>目前無法連上資料庫，請稍後再試；若一直如此，請告訴系統管理員。</source>
        <translation>The database cannot be reached now; try again later, and tell the administrator if it stays so.</translation>
    </message>
    <message>
        <source>銷售統計表</source>
        <translation>Sales summary</translation>
    </message>
    <message>
        <source>業務銷售統計表</source>
        <translation>Sales summary</translation>
    </message>
    <message>
        <source>銷售趨勢</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>業績達成率</source>
        <translation>Attainment</translation>
    </message>
    <message>
        <source>訂單明細</source>
        <translation>Orders</translation>
    </message>
    <message>
        <source>這個數字沒有訂單明細可看。</source>
        <translation>There are no orders behind this figure.</translation>
    </message>
    <message>
        <source>與資料庫的連線中斷了，請重新登入。</source>
        <translation>The connection to the database was lost; please sign in again.</translation>
    </message>
    <message>
        <source>無法讀取</source>
        <translation>Cannot read</translation>
    </message>
    <message>
        <source>統計作業進度</source>
        <translation>Progress of the statistics jobs</translation>
    </message>
    <message>
        <source>正在讀取的人太多，請稍後再試。</source>
        <translation>Too many people are reading right now; please try again shortly.</translation>
    </message>
    <message>
        <source>執行統計作業</source>
        <translation>Run the statistics jobs</translation>
    </message>
    <message>
        <source>您的登入不能新增統計資料，或沒有作業清單。</source>
        <translation>Your login may not add figures, or there is no job list.</translation>
    </message>
    <message>
        <source>沒有這個作業。</source>
        <translation>There is no such job.</translation>
    </message>
    <message>
        <source>%1 年 %2 月第 %3 週</source>
        <translation>Week %3 of month %2, %1</translation>
    </message>
    <message>
        <source>使用者停止了這個作業。</source>
        <translation>The user stopped this job.</translation>
    </message>
    <message>
        <source>批次未執行：另一個批次正在執行（%1）。</source>
        <translation>The batch did not run: another batch is running (%1).</translation>
    </message>
    <message>
        <source>%1：%2 個作業已儲存，%3 個失敗</source>
        <translation>%1: %2 jobs stored, %3 failed</translation>
    </message>
    <message>
        <source>批次已停止</source>
        <translation>Batch stopped</translation>
    </message>
    <message>
        <source>批次完成</source>
        <translation>Batch done</translation>
    </message>
</context>
</TS>
