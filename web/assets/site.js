// The site's one script. It draws the page's chart from its data element (id "chart-data") with
// Chart.js (lines: a trend, the team's totals on an axis of their own; bars: attainment against the
// pace the elapsed part of the year calls for), and keeps a batch's progress page current by
// asking for its state again and again, without reloading the page.
(function () {
  'use strict';
  var progress = document.getElementById('batch-progress');
  if (progress && !progress.hasAttribute('data-ended')) {
    var poll = function () {
      fetch(progress.getAttribute('data-status'), { credentials: 'same-origin', cache: 'no-store' })
        .then(function (answer) { return answer.json(); })
        .then(function (state) {
          var rows = progress.querySelectorAll('tbody tr');
          state.items.forEach(function (item, i) {
            if (!rows[i]) return;
            rows[i].cells[1].textContent = item.state;
            rows[i].cells[2].textContent = item.detail;
          });
          progress.querySelector('[role=status]').textContent = state.status;
          if (state.ended) {
            progress.setAttribute('data-ended', '');
            var stop = document.querySelector('form.stop');
            if (stop) stop.remove();
          } else {
            setTimeout(poll, 500);
          }
        })
        .catch(function () { setTimeout(poll, 2000); });
    };
    setTimeout(poll, 300);
  }
  var element = document.getElementById('chart-data');
  var canvas = document.getElementById('chart');
  if (!element || !canvas || typeof Chart === 'undefined') return;
  var data = JSON.parse(element.textContent);
  // Colours told apart also by people who do not see all of them (Okabe and Ito), then more.
  var palette = ['#0072B2', '#E69F00', '#009E73', '#D55E00', '#CC79A7', '#56B4E9', '#8C6D1F',
                 '#000000', '#7F7F7F', '#17BECF'];
  var markers = ['circle', 'rect', 'triangle', 'rectRot', 'star', 'crossRot', 'rectRounded', 'cross',
                 'dash', 'line'];
  var chart;
  if (data.kind === 'lines') {
    var people = 0;
    var datasets = data.lines.map(function (line) {
      var i = line.total ? -1 : people++;
      return {
        label: line.label,
        data: line.values,
        yAxisID: line.total ? 'totals' : 'people',
        borderColor: line.total ? '#444444' : palette[i % palette.length],
        backgroundColor: line.total ? '#444444' : palette[i % palette.length],
        borderWidth: line.total ? 3 : 2,
        borderDash: line.total ? [6, 3] : [],
        pointStyle: line.total ? 'rect' : markers[i % markers.length],
        pointRadius: 4,
        spanGaps: false
      };
    });
    chart = new Chart(canvas, {
      type: 'line',
      data: { labels: data.labels, datasets: datasets },
      options: {
        animation: false,
        responsive: true,
        interaction: { mode: 'nearest', intersect: false },
        scales: {
          people: { type: 'linear', position: 'left', title: { display: true, text: data.measure } },
          totals: { type: 'linear', position: 'right', grid: { drawOnChartArea: false } }
        },
        plugins: { legend: { position: 'bottom' },
                   subtitle: { display: !!data.toDate, text: data.toDate || '' } }
      }
    });
  } else if (data.kind === 'bars') {
    chart = new Chart(canvas, {
      type: 'bar',
      data: {
        labels: data.labels,
        datasets: [
          { label: data.percentLabel, data: data.percents, backgroundColor: '#0072B2' },
          { label: data.paceLabel, data: data.pace, backgroundColor: '#E69F00' }
        ]
      },
      options: {
        animation: false,
        indexAxis: 'y',
        responsive: true,
        maintainAspectRatio: false,
        plugins: { legend: { position: 'top' } }
      }
    });
    canvas.parentElement.classList.add('tall');
    canvas.parentElement.style.height = Math.max(240, data.labels.length * 28 + 80) + 'px';
  }
  window.salesstatsChart = chart;
})();
