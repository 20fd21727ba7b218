<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_TW">
<context>
    <name>gui::AttainmentWindow</name>
    <message>
        <source>%1
%2 年已過 %3 / %4 天，計至 %5（%6）；進度目標 = 年目標值 × %3 / %4</source>
        <translation>%1
%3 of %4 days of %2 elapsed, counted to %5 (%6); pace target = annual target × %3 / %4</translation>
    </message>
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
        <source>達成率</source>
        <translation>Attainment</translation>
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
        <translation>The period's state cannot be read: %1</translation>
    </message>
</context>
<context>
    <name>gui::OrdersWindow</name>
    <message numerus="yes">
        <source>合計&#x3000;%n 筆&#x3000;數量 %1&#x3000;金額 %2</source>
        <translation><numerusform>Total   %n order   quantity %1   amount %2</numerusform><numerusform>Total   %n orders   quantity %1   amount %2</numerusform></translation>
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
</context>
<context>
    <name>gui::SummaryPrint</name>
    <message>
        <source>預覽列印 – %1</source>
        <translation>Print preview – %1</translation>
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
        <translation>Waiting for "%1" to finish…</translation>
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
        <translation><numerusform>%n order</numerusform><numerusform>%n orders</numerusform></translation>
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
        <translation>Filter "%1": %2 salespeople</translation>
    </message>
    <message>
        <source>，依業務代號排序</source>
        <translation>, by code</translation>
    </message>
    <message>
        <source>，依「%1」%2排序</source>
        <translation>, by "%1" %2</translation>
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
</context>
</TS>
